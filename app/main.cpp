#include "ads/inspector/AdwickInspectorHistory.h"
#include "ads/inspector/AdwickInspectorPanel.h"
#include "ads/inspector/AdwickInspectorRecorder.h"
#include "app/Classes/TarnwickSBInterfaceClasses.h"
#include "shell/ApplicationMain.h"
#include "shell/InterfaceRegistry.h"

#include <memory>
#include <optional>

int main(int argc, char* argv[])
{
    // The interface file names the application's classes; they must be known first.
    registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry::shared());

    // The inspector remembers the last ads from the start, so its panel has
    // them whenever it is opened; --inspect adds a file of the events.
    auto history = AdwickInspectorHistory::create();
    auto panel = AdwickInspectorPanel::create(history);
    std::shared_ptr<AdwickInspectorRecorder> recorder;
    shell::InspectorHooks inspector;
    inspector.recordToFile = [&recorder](const std::string& path) -> platform::ErrorOrVoid {
        auto started = AdwickInspectorRecorder::start(path);
        if (started.isError())
            return started.error();
        recorder = started.value();
        return {};
    };
    inspector.showPanel = [panel](bool open) { open ? panel->open() : panel->close(); };
    inspector.isPanelOpen = [panel] { return panel->isOpen(); };

    // No application class and no delegate class: the delegate comes from the main interface file.
    return shell::ApplicationMain(argc, argv, std::nullopt, std::nullopt, inspector);
}
