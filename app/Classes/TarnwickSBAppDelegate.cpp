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
    window_->addSubview(viewController_->view());
    window_->makeKeyAndVisible();
}
