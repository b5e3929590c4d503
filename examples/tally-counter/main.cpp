// Tally Counter: a small app on the phone platform that shows a banner ad.

#include "TallyAppDelegate.h"

#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"
#include "shell/ApplicationMain.h"
#include "shell/InterfaceRegistry.h"

#include <optional>

int main(int argc, char* argv[])
{
    shell::InterfaceRegistry::shared()
        .add<TallyAppDelegate, platform::ApplicationDelegate>("TallyAppDelegate")
        .requiredOutlet<platform::Window>("window", [](TallyAppDelegate& delegate, std::shared_ptr<platform::Window> window) {
            delegate.setWindow(std::move(window));
        });
    return shell::ApplicationMain(argc, argv, std::nullopt, std::nullopt);
}
