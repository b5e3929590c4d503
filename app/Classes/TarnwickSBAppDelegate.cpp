#include "app/Classes/TarnwickSBAppDelegate.h"

#include "app/Classes/TarnwickSBViewController.h"
#include "platform/ui/Window.h"

TarnwickSBAppDelegate::~TarnwickSBAppDelegate()
{
    // The controller goes before the window it was shown in.
    viewController_.reset();
    window_.reset();
}

void TarnwickSBAppDelegate::applicationDidFinishLaunching(platform::Application&)
{
    // A message to nothing does nothing: an unconnected outlet (the loader
    // refuses such files, but a delegate can be made in code) is no crash.
    if (!window_)
        return;
    if (viewController_)
        window_->addSubview(viewController_->view());
    window_->makeKeyAndVisible();
}
