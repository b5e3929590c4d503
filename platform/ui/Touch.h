#pragma once

#include "platform/gfx/Point.h"

#include <memory>

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift-off. Locations are kept
// in the coordinates of the window it landed in and converted on request.
class Touch {
public:
    static std::shared_ptr<Touch> create(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow,
        double timestamp, int tapCount);

    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view the touch began in (nothing once that view is gone).
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }

    // In the given view's coordinates; the window's when view is null.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Used by the application as the finger moves.
    void update(TouchPhase phase, Point locationInWindow, double timestamp);
    void setPhase(TouchPhase phase) { phase_ = phase; }

private:
    Touch() = default;
    Point convert(Point inWindow, const View* view) const;

    TouchPhase phase_ = TouchPhase::Began;
    Point location_;
    Point previousLocation_;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
};

}  // namespace platform
