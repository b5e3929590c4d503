#pragma once

#include <string>

namespace platform {

// Where the application keeps its files: $XDG_DATA_HOME/<bundle identifier>
// (or ~/.local/share/...), with Documents/ and Library/Preferences/ inside.
// $TW_CONTAINER_DIR replaces the whole container (tests, sandboxed runs).
class AppContainer {
public:
    static std::string containerDirectory();
    static std::string documentsDirectory();
    static std::string preferencesDirectory();
};

}  // namespace platform
