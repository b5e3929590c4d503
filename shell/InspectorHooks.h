#pragma once

#include "platform/core/ErrorOr.h"

#include <functional>
#include <string>

namespace shell {

// What the shell can ask of the ad inspector, which lives above it: the
// program's entry point fills these in; an empty hook means the program has
// no inspector.
struct InspectorHooks {
    // Starts writing the inspector's event stream to a file (--inspect FILE).
    std::function<platform::ErrorOrVoid(const std::string& path)> recordToFile;
    // Opens or closes the inspector panel over the screen.
    std::function<void(bool open)> showPanel;
    std::function<bool()> isPanelOpen;

    bool hasPanel() const { return showPanel && isPanelOpen; }
    void togglePanel() const
    {
        if (hasPanel())
            showPanel(!isPanelOpen());
    }
};

}  // namespace shell
