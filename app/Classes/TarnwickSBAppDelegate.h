#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <memory>

namespace platform {
class Window;
}
class TarnwickSBViewController;

// Puts the sound board into the window once launching has finished. The
// window and the controller come from the main interface file.
class TarnwickSBAppDelegate : public platform::ApplicationDelegate {
public:
    TarnwickSBAppDelegate() = default;
    ~TarnwickSBAppDelegate() override;

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }
    const std::shared_ptr<TarnwickSBViewController>& viewController() const { return viewController_; }
    void setViewController(std::shared_ptr<TarnwickSBViewController> controller) { viewController_ = std::move(controller); }

    void applicationDidFinishLaunching(platform::Application&) override;

private:
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<TarnwickSBViewController> viewController_;
};
