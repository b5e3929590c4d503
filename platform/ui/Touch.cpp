/*
 * Builds a touch, updates it as the finger moves, and converts its stored window coordinates into
 * any view's coordinates on request. The touch refers to its window and view only weakly.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

std::shared_ptr<Touch> Touch::create(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow,
    double timestamp, int tapCount)
{
    auto touch = std::shared_ptr<Touch>(new Touch);
    touch->window_ = window;
    touch->view_ = view;
    // A new touch has not moved yet, so its previous location equals its current one.
    touch->location_ = touch->previousLocation_ = locationInWindow;
    touch->timestamp_ = timestamp;
    touch->tapCount_ = tapCount;
    return touch;
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp)
{
    phase_ = phase;
    // The current location becomes the previous one before the new location is stored, so each
    // update keeps exactly one step of history.
    previousLocation_ = location_;
    location_ = locationInWindow;
    timestamp_ = timestamp;
}

Point Touch::convert(Point inWindow, const View* view) const
{
    auto window = window_.lock();
    // Once the window has been freed there is nothing to convert from, so the window point is
    // returned unchanged.
    if (!view || !window)
        return inWindow;
    return view->convertPointFromView(inWindow, window.get());
}

Point Touch::locationInView(const View* view) const { return convert(location_, view); }
Point Touch::previousLocationInView(const View* view) const { return convert(previousLocation_, view); }

}  // namespace platform
