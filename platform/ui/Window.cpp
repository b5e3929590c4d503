/*
 * A window is a view that starts hidden, tells the application when it is shown, hidden or made
 * key, converts coordinates to and from the screen, and delivers each touch of an event to the
 * view the touch names.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

namespace platform {

std::shared_ptr<Window> Window::create(const Rect& frame) { return std::make_shared<Window>(frame); }

Window::Window(const Rect& frame) : View(frame)
{
    // View's version is called directly, so no application notification is sent while the window
    // is being built.
    View::setHidden(true);
}

Window::~Window() = default;

void Window::setWindowLevel(float level)
{
    level_ = level;
}

void Window::setHidden(bool hidden)
{
    View::setHidden(hidden);
    auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
    // A window not owned by a shared_ptr changes visibility but is never registered with the
    // application.
    if (!self)
        return;
    if (hidden)
        Application::shared().windowDidHide(*this);
    else
        Application::shared().windowDidShow(self);
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
    if (self)
        Application::shared().makeKey(self);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

Point Window::convertPointToWindow(Point p, const Window* other) const
{
    // A null window means screen coordinates; the from methods use the inverse of the same
    // transform.
    if (!other)
        return transformToScreen().apply(p);
    return convertPointToView(p, other);
}

Point Window::convertPointFromWindow(Point p, const Window* other) const
{
    if (!other)
        return transformToScreen().inverted().apply(p);
    return convertPointFromView(p, other);
}

Rect Window::convertRectToWindow(const Rect& r, const Window* other) const
{
    if (!other)
        return transformToScreen().apply(r);
    return convertRectToView(r, other);
}

Rect Window::convertRectFromWindow(const Rect& r, const Window* other) const
{
    if (!other)
        return transformToScreen().inverted().apply(r);
    return convertRectFromView(r, other);
}

void Window::sendEvent(const Event& event)
{
    for (const auto& touch : event.allTouches()) {
        auto view = touch ? touch->view() : nullptr;
        if (!view)
            continue;
        // Each touch is sent alone in a one-element set, so a view gets one call per touch;
        // stationary touches, null touches and touches with no view are skipped.
        TouchSet touches {touch};
        switch (touch->phase()) {
        case TouchPhase::Began: view->touchesBegan(touches, event); break;
        case TouchPhase::Moved: view->touchesMoved(touches, event); break;
        case TouchPhase::Stationary: break;
        case TouchPhase::Ended: view->touchesEnded(touches, event); break;
        case TouchPhase::Cancelled: view->touchesCancelled(touches, event); break;
        }
    }
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    if (auto controller = viewController())
        return controller;
    return Application::shared().shared_from_this();
}

}  // namespace platform
