/*
 * Holds the process's one application object: a weak list of shown windows, the weak key window
 * and the single live touch. Windows report showing and hiding through windowDidShow and
 * windowDidHide, and they ask for key status through makeKey. handleTouch hit-tests the windows
 * front to back at Began, then follows that touch through its later phases. It cancels the touch
 * when its view can no longer receive it and passes every phase to the touch's window through
 * sendEvent. Since the references are weak, a destroyed window simply drops out of the list.
 */
#include "platform/ui/Application.h"

#include "platform/core/Clock.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

Application& Application::shared()
{
    // Process-wide service: created on first use, never freed.
    static auto* application = new std::shared_ptr<Application>(new Application);
    return **application;
}

Application::Application() : urlHandler_(SystemURLHandler::create()) {}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> result;
    // Expired and hidden windows are skipped; the list itself is pruned only by windowDidShow and
    // windowDidHide.
    for (const auto& weak : windows_) {
        if (auto window = weak.lock(); window && !window->isHidden())
            result.push_back(window);
    }
    // Windows sort by level first, then by the order number windowDidShow gave them. Levels 0, 0,
    // 1 with orders 5, 2, 1 come out as order 2, order 5, then the level-1 window at the front.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a->windowLevel() != b->windowLevel())
            return a->windowLevel() < b->windowLevel();
        return a->orderNumber() < b->orderNumber();
    });
    return result;
}

Rect Application::statusBarFrame() const
{
    if (statusBarHidden_)
        return {};
    return {0, 0, Screen::Width, Screen::StatusBarHeight};
}

void Application::finishLaunching()
{
    if (auto delegate = delegate_.lock())
        delegate->applicationDidFinishLaunching(*this);
}

void Application::simulateMemoryWarning()
{
    if (auto delegate = delegate_.lock())
        delegate->applicationDidReceiveMemoryWarning(*this);
    NotificationCenter::defaultCenter().post(DidReceiveMemoryWarningNotification, this);
}

bool Application::openURL(const URL& url)
{
    // The local copy keeps the handler alive for the whole call, even if the handler is replaced
    // meanwhile.
    auto handler = urlHandler_;
    return handler && handler->openURL(url);
}

void Application::windowDidShow(const std::shared_ptr<Window>& window)
{
    // Dropping any earlier entry for this window before appending means showing an already-shown
    // window moves it to the front with a new order number. It is never listed twice, and expired
    // entries are cleared on the way.
    std::erase_if(windows_, [&](const std::weak_ptr<Window>& w) {
        auto locked = w.lock();
        return !locked || locked == window;
    });
    window->order_ = nextOrder_++;
    windows_.push_back(window);
}

void Application::windowDidHide(Window& window)
{
    std::erase_if(windows_, [&](const std::weak_ptr<Window>& w) {
        auto locked = w.lock();
        return !locked || locked.get() == &window;
    });
    // The key reference is cleared before resignKeyWindow runs, so keyWindow() already returns
    // null inside it.
    if (keyWindow_.lock().get() == &window) {
        keyWindow_.reset();
        window.resignKeyWindow();
    }
}

void Application::restoreKeyWindow(const std::shared_ptr<Window>& previous)
{
    // Giving the key back to previous comes first, keeping a visible current key comes second, and
    // the frontmost visible window is the last resort.
    if (previous && !previous->isHidden()) {
        previous->makeKeyWindow();
        return;
    }
    if (auto key = keyWindow(); key && !key->isHidden())
        return;
    auto stack = windows();
    if (!stack.empty())
        stack.back()->makeKeyWindow();
}

void Application::makeKey(const std::shared_ptr<Window>& window)
{
    auto old = keyWindow_.lock();
    // Asking again for the current key window sends no resign and become pair.
    if (old == window)
        return;
    // This is set before the old window resigns, so both the resign and the become callbacks see
    // the new window as key.
    keyWindow_ = window;
    if (old)
        old->resignKeyWindow();
    window->becomeKeyWindow();
}

std::shared_ptr<View> Application::hitTest(Point screenLocation, std::shared_ptr<Window>* hitWindow) const
{
    auto stack = windows();
    // Reverse order visits the front window first, so the frontmost window that takes the point
    // wins.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto& window = *it;
        Point local = window->convertPointFromWindow(screenLocation, nullptr);
        if (auto view = window->hitTest(local, nullptr)) {
            if (hitWindow)
                *hitWindow = window;
            return view;
        }
    }
    return nullptr;
}

namespace {

// Whether a touch may still go to its view: the view is in the touch's
// window, still on screen, and neither it nor any superview is hidden or
// refuses interaction.
bool canReceive(const View& view, const Window& window)
{
    if (view.window().get() != &window || window.isHidden())
        return false;
    // holder keeps each superview alive while the loop reads it; a temporary shared pointer would
    // be destroyed at the end of its statement.
    std::shared_ptr<const View> holder;
    for (const View* v = &view; v; v = holder.get()) {
        if (v->isHidden() || !v->isUserInteractionEnabled())
            return false;
        holder = v->superview();
    }
    return true;
}

}  // namespace

void Application::handleTouch(TouchPhase phase, Point screenLocation)
{
    double now = Clock::shared().now();
    if (phase == TouchPhase::Began) {
        // A new finger while a touch is still live first cancels the old touch, so its view gets a
        // Cancelled phase before the new sequence starts.
        if (touch_ && !touchCancelled_)
            handleTouch(TouchPhase::Cancelled, screenLocation);
        // The touch is cleared even when the hit test below finds nothing, so later phases of a
        // dropped touch are ignored.
        touch_ = nullptr;
        std::shared_ptr<Window> window;
        auto view = hitTest(screenLocation, &window);
        if (!view)
            return;
        int tapCount = 1;
        // A tap counts up only within 0.35 s and 22 points of the last cleanly ended tap on the
        // same view. Taps 0.3 s and 10 points apart on one view make the second tapCount 2.
        if (lastTap_ && now - lastTap_->time <= MultipleTapInterval
            && screenLocation.distanceTo(lastTap_->location) <= MultipleTapDistance && lastTap_->view.lock() == view)
            tapCount = lastTap_->count + 1;
        touch_ = Touch::create(window, view, window->convertPointFromWindow(screenLocation, nullptr), now, tapCount);
        touchCancelled_ = false;
        deliver(touch_, now);
        return;
    }

    auto touch = touch_;
    // After a cancellation, later phases are swallowed until an Ended or Cancelled phase clears
    // the touch.
    if (!touch || touchCancelled_) {
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            touch_ = nullptr;
        return;
    }
    // Stationary phases are not delivered and leave the touch unchanged.
    if (phase == TouchPhase::Stationary)
        return;
    auto window = touch->window();
    auto view = touch->view();
    Point local = window ? window->convertPointFromWindow(screenLocation, nullptr) : screenLocation;
    touch->update(phase, local, now);
    // The check runs after update, so a cancelled touch still carries its latest location and
    // time.
    if (!view || !window || !canReceive(*view, *window)) {
        touch->setPhase(TouchPhase::Cancelled);
        touchCancelled_ = true;
    }
    bool sequenceOver = touchCancelled_ || phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    // Only a touch that ended without being cancelled is recorded for counting the next tap.
    if (phase == TouchPhase::Ended && !touchCancelled_)
        lastTap_ = LastTap {now, screenLocation, touch->tapCount(), view};
    deliver(touch, now);
    // The touch is cleared only after delivery, so handlers still receive the final phase.
    if (sequenceOver)
        touch_ = nullptr;
}

void Application::deliver(const std::shared_ptr<Touch>& touch, double now)
{
    Event event({touch}, now);
    sendEvent(event);
}

void Application::sendEvent(const Event& event)
{
    // Each touch goes to its own window in a one-touch event; touches with no window are dropped.
    for (const auto& touch : event.allTouches()) {
        if (auto window = touch->window())
            window->sendEvent(Event({touch}, event.timestamp()));
    }
}

void Application::resetForTesting()
{
    for (auto& window : windows()) {
        // The qualified call runs View's setHidden rather than any Window override; the list and
        // key window are then cleared directly.
        window->View::setHidden(true);
    }
    windows_.clear();
    keyWindow_.reset();
    delegate_.reset();
    urlHandler_ = SystemURLHandler::create();
    statusBarHidden_ = false;
    touch_ = nullptr;
    touchCancelled_ = false;
    lastTap_.reset();
}

}  // namespace platform
