/*
 * Registers the application's classes under the names interface files use, each with the base
 * class it is made as. The app delegate gets two required outlets, filled through its setters. The
 * board controller gets one action per sound slot plus "showAlert:". The banner host gets neither
 * outlets nor actions.
 */
#include "app/Classes/TarnwickSBInterfaceClasses.h"

#include "app/Classes/AdViewController.h"
#include "app/Classes/TarnwickSBAppDelegate.h"
#include "app/Classes/TarnwickSBViewController.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"
#include "shell/InterfaceRegistry.h"

void registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry& registry)
{
    // A file that leaves either outlet unconnected is refused by the loader.
    registry.add<TarnwickSBAppDelegate, platform::ApplicationDelegate>("TarnwickSBAppDelegate")
        .requiredOutlet<platform::Window>("window", [](TarnwickSBAppDelegate& d, std::shared_ptr<platform::Window> w) { d.setWindow(std::move(w)); })
        .requiredOutlet<TarnwickSBViewController>("viewController", [](TarnwickSBAppDelegate& d, std::shared_ptr<TarnwickSBViewController> c) {
            d.setViewController(std::move(c));
        });

    auto board = registry.add<TarnwickSBViewController, platform::ViewController>("TarnwickSBViewController");
    // Action names come from the slot table, so each new table row adds an action. For example,
    // row b gives "bSound:", which calls bSound(nullptr) through the stored member pointer.
    for (const auto& slot : TarnwickSBViewController::slots())
        board.action(slot.action, [play = slot.play](TarnwickSBViewController& c) { (c.*play)(nullptr); });
    board.action("showAlert:", [](TarnwickSBViewController& c) { c.showAlert(nullptr); });

    // The banner host: its view is the banner's place; the session keeps it for the whole run.
    registry.add<AdViewController, platform::ViewController>("AdViewController");
}
