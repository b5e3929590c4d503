#pragma once

#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A folder of resources with an information dictionary ("Info.plist", a text
// property list). The main bundle is the application's resources folder.
class Bundle {
public:
    static std::shared_ptr<Bundle> create(std::string path);

    // The process-wide main bundle: set by the application at start, else
    // $TW_BUNDLE_DIR, else defaultPathForExecutable(executablePath()).
    static Bundle& main();
    static void setMainBundlePath(const std::string& path);

    // The running program's file, symbolic links resolved; empty when unknown.
    static std::string executablePath();
    // An installed program's data folder: PREFIX/share/NAME for the program
    // PREFIX/bin/NAME, when that folder exists.
    static std::optional<std::string> installedDataDirectory(std::string_view executablePath);
    // The "resources" folder beside the program (as in a build tree) when it
    // exists, else the installed data folder, else "resources" beside it.
    static std::string defaultPathForExecutable(std::string_view executablePath);

    const std::string& bundlePath() const { return path_; }
    // Exact base name and type, as given: "yeah" and "wav" is "yeah.wav".
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view subdirectory = {}) const;
    // A dictionary; empty when the Info file is missing or unreadable.
    const Value& infoDictionary() const { return info_; }
    std::optional<std::string> stringForInfoKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const { return stringForInfoKey("CFBundleIdentifier"); }

private:
    explicit Bundle(std::string path);

    std::string path_;
    Value info_;
};

}  // namespace platform
