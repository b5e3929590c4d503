#pragma once

#include "shell/InspectorHooks.h"

#include <optional>
#include <string>

namespace shell {

// Runs the application: reads the command line (see --help), loads the main
// interface file named by the main bundle's Info file, makes its delegate
// the application's, finishes launching and runs until the desktop window
// closes or the headless script ends. The application class is always the
// platform's; `delegateClassName` may name a registered delegate class to
// use instead of the interface file's. `inspector` is the program's ad
// inspector, if it has one. Returns the process's exit status.
int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
    const std::optional<std::string>& delegateClassName, const InspectorHooks& inspector = {});

}  // namespace shell
