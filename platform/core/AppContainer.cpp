/*
 * Builds the container path from the environment and the main bundle's identifier, then derives
 * the Documents and Preferences folders from it; each call reads the environment afresh.
 */
#include "platform/core/AppContainer.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"

#include <cstdlib>

namespace platform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string AppContainer::containerDirectory()
{
    // The override is used as given, not joined with the identifier.
    if (auto override = environment("TW_CONTAINER_DIR"); !override.empty())
        return override;
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = environment("HOME");
        // With neither variable set, the base becomes /tmp/.local/share.
        base = FileManager::appendingPathComponent(home.empty() ? "/tmp" : home, ".local/share");
    }
    std::string identifier = Bundle::main().bundleIdentifier().value_or("tarnwick");
    // An identifier that is empty, a dot entry or holds a slash could leave the base folder, so
    // "a/b" becomes "tarnwick".
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.find('/') != std::string::npos)
        identifier = "tarnwick";
    return FileManager::appendingPathComponent(base, identifier);
}

std::string AppContainer::documentsDirectory()
{
    return FileManager::appendingPathComponent(containerDirectory(), "Documents");
}

std::string AppContainer::preferencesDirectory()
{
    return FileManager::appendingPathComponent(containerDirectory(), "Library/Preferences");
}

}  // namespace platform
