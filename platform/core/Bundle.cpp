/*
 * Loads a resource folder's Info.plist into a dictionary and finds files in that folder. It also
 * keeps the process-wide main bundle behind a mutex. main() creates that bundle lazily from the
 * environment or the executable's location, while setMainBundlePath() swaps in a new one and keeps
 * the old one alive. Lookups only build paths and check them against the file system.
 */
#include "platform/core/Bundle.h"

#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

struct MainBundle {
    std::mutex mutex;
    std::shared_ptr<Bundle> bundle;
};

MainBundle& mainBundleState()
{
    // Allocated once and never freed, so it stays usable during exit.
    static MainBundle* state = new MainBundle;
    return *state;
}

std::string defaultMainBundlePath()
{
    if (const char* env = std::getenv("TW_BUNDLE_DIR"); env && *env)
        return env;
    std::string executable = Bundle::executablePath();
    // Without a known executable, the relative folder "resources" is used.
    return executable.empty() ? std::string("resources") : Bundle::defaultPathForExecutable(executable);
}

bool isDirectory(const std::string& path)
{
    auto attributes = FileManager::attributesOfItem(path);
    return attributes && attributes->isDirectory;
}

}  // namespace

// info_ starts as an empty dictionary, and every early return leaves it so; a missing file returns
// silently, while unreadable or non-dictionary files are logged.
Bundle::Bundle(std::string path) : path_(std::move(path)), info_(Value::dictionary({}))
{
    std::string infoPath = FileManager::appendingPathComponent(path_, "Info.plist");
    if (!FileManager::fileExists(infoPath))
        return;
    auto text = FileManager::readFile(infoPath, 1024 * 1024);
    if (text.isError()) {
        Log::write("Bundle: " + text.error().localizedDescription());
        return;
    }
    auto parsed = PropertyList::parse(text.value());
    if (parsed.isError() || !parsed.value().isDictionary()) {
        Log::write("Bundle: " + infoPath + " is not a dictionary" +
                   (parsed.isError() ? " (" + parsed.error().localizedDescription() + ")" : std::string()));
        return;
    }
    info_ = parsed.value();
}

std::string Bundle::executablePath()
{
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it; an error also returns here.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = '\0';
    return exe;
}

std::optional<std::string> Bundle::installedDataDirectory(std::string_view executablePath)
{
    std::string name = FileManager::lastPathComponent(executablePath);
    // Two levels up from the program: "/usr/bin/app" gives prefix "/usr" and folder
    // "/usr/share/app".
    std::string prefix = FileManager::deletingLastPathComponent(FileManager::deletingLastPathComponent(executablePath));
    if (name.empty() || prefix.empty())
        return std::nullopt;
    std::string folder = FileManager::appendingPathComponent(FileManager::appendingPathComponent(prefix, "share"), name);
    if (!isDirectory(folder))
        return std::nullopt;
    return folder;
}

std::string Bundle::defaultPathForExecutable(std::string_view executablePath)
{
    std::string beside = FileManager::appendingPathComponent(FileManager::deletingLastPathComponent(executablePath), "resources");
    if (isDirectory(beside))
        return beside;
    // When neither folder exists, the missing path beside the program is still returned.
    return installedDataDirectory(executablePath).value_or(beside);
}

// The constructor is private, so std::make_shared cannot reach it.
std::shared_ptr<Bundle> Bundle::create(std::string path) { return std::shared_ptr<Bundle>(new Bundle(std::move(path))); }

Bundle& Bundle::main()
{
    MainBundle& state = mainBundleState();
    std::lock_guard lock(state.mutex);
    // Created on first use under the lock, so concurrent first callers share one bundle.
    if (!state.bundle)
        state.bundle = create(defaultMainBundlePath());
    return *state.bundle;
}

void Bundle::setMainBundlePath(const std::string& path)
{
    MainBundle& state = mainBundleState();
    std::lock_guard lock(state.mutex);
    // The previous bundle is kept alive: callers may still hold a reference.
    static std::vector<std::shared_ptr<Bundle>>* retired = new std::vector<std::shared_ptr<Bundle>>;
    if (state.bundle)
        retired->push_back(state.bundle);
    // Resource paths become file URLs, which have no relative form.
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    // A failed or empty path is kept as given; otherwise "res/../data" from "/x" becomes
    // "/x/data".
    state.bundle = create(error || path.empty() ? path : absolute.lexically_normal().string());
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const
{
    // Slashes are refused in name and type, so only the subdirectory can reach into nested
    // folders.
    if (name.empty() || name.find('/') != std::string_view::npos || type.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    // An empty type adds no dot: ("README", "") looks up "README".
    if (!type.empty()) {
        file += '.';
        file.append(type);
    }
    std::string folder = subdirectory.empty() ? path_ : FileManager::appendingPathComponent(path_, subdirectory);
    std::string path = FileManager::appendingPathComponent(folder, file);
    auto attributes = FileManager::attributesOfItem(path);
    // A directory of that name does not count as a resource.
    if (!attributes || attributes->isDirectory)
        return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::stringForInfoKey(std::string_view key) const
{
    const Value* value = info_.find(key);
    // Keys whose values are not strings answer nullopt like missing ones.
    if (!value || !value->isString())
        return std::nullopt;
    return value->string();
}

}  // namespace platform
