#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class ApplicationDelegate;
class SystemURLHandler;
class URL;
class View;
class Window;

// The running program's one application object (a process-wide service):
// its windows and key window, the status bar, its delegate, the way out to
// other programs (openURL) and the entry point of touches from the screen.
class Application : public Responder {
public:
    static Application& shared();

    static constexpr const char* DidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";
    // Taps closer together than this in time and space count up tapCount.
    static constexpr double MultipleTapInterval = 0.35;
    static constexpr float MultipleTapDistance = 22;

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    // What a closing screen calls to give the key back: to `previous` when it
    // is still on the screen, else to the topmost window that is (the window
    // that had the key may have closed behind the screen), so the phone is
    // never left without a key window while one shows.
    void restoreKeyWindow(const std::shared_ptr<Window>& previous);
    // The visible windows, back to front.
    std::vector<std::shared_ptr<Window>> windows() const;

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    // The top strip of the screen; empty when the bar is hidden.
    Rect statusBarFrame() const;

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    void finishLaunching();
    // Tells the delegate and every observer of the memory warning notification.
    void simulateMemoryWarning();

    // Hands the address to the system handler; false when there is none or it refuses.
    bool openURL(const URL&);
    std::shared_ptr<SystemURLHandler> systemURLHandler() const { return urlHandler_; }
    void setSystemURLHandler(std::shared_ptr<SystemURLHandler> handler) { urlHandler_ = std::move(handler); }

    // One finger on the screen, in screen points. A touch that begins where
    // no window takes it is dropped. A touch whose view has gone, or has been
    // hidden or disabled (or one of its superviews), is cancelled.
    void handleTouch(TouchPhase, Point screenLocation);
    virtual void sendEvent(const Event&);
    // Where a touch at this screen point would go.
    std::shared_ptr<View> hitTest(Point screenLocation, std::shared_ptr<Window>* window = nullptr) const;

    // Forgets windows, touches and settings between tests.
    void resetForTesting();

private:
    friend class Window;
    Application();

    void windowDidShow(const std::shared_ptr<Window>&);
    void windowDidHide(Window&);
    void makeKey(const std::shared_ptr<Window>&);
    void deliver(const std::shared_ptr<Touch>&, double now);

    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<SystemURLHandler> urlHandler_;
    bool statusBarHidden_ = false;
    uint64_t nextOrder_ = 1;

    std::shared_ptr<Touch> touch_;
    bool touchCancelled_ = false;
    struct LastTap {
        double time;
        Point location;
        int count;
        std::weak_ptr<View> view;
    };
    std::optional<LastTap> lastTap_;
};

}  // namespace platform
