/*
 * Loads the ad server's stock from the data directory's "ads" folder, sorted by file name, and
 * hands ads out. next gives a pending ad first, once, and otherwise rotates through the list,
 * optionally only over one action. serveNext and serveNextAnswer set that pending ad. The mutex
 * guards the rotation and the pending ad.
 */
#include "sandbox/AdCatalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sandbox {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

std::unique_ptr<AdCatalog> AdCatalog::load(const std::string& dataDirectory, std::string* error)
{
    namespace fs = std::filesystem;
    std::unique_ptr<AdCatalog> catalog(new AdCatalog);
    catalog->directory_ = dataDirectory;
    std::error_code code;
    std::vector<fs::path> files;
    // With an error code, a missing folder sets `code` and yields no items; it is reported below
    // as the same error as an empty folder.
    for (const auto& item : fs::directory_iterator(fs::path(dataDirectory) / "ads", code)) {
        if (item.path().extension() == ".json")
            files.push_back(item.path());
    }
    if (code || files.empty()) {
        if (error)
            *error = "no ads in " + (fs::path(dataDirectory) / "ads").string();
        return nullptr;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string name = file.stem().string();
        auto firstDash = name.find('-');
        // The action is the text between the first two dashes: "03-open-promo" gives "open". Any
        // file with fewer than two dashes fails the whole load.
        auto secondDash = firstDash == std::string::npos ? std::string::npos : name.find('-', firstDash + 1);
        auto json = readFile(file);
        if (secondDash == std::string::npos || !json) {
            if (error)
                *error = "catalog file not named NN-action-slug.json or unreadable: " + file.string();
            return nullptr;
        }
        catalog->ads_.push_back({name, name.substr(firstDash + 1, secondDash - firstDash - 1), std::move(*json)});
    }
    return catalog;
}

std::optional<AdCatalog::Ad> AdCatalog::next(const std::optional<std::string>& action)
{
    std::lock_guard lock(mutex_);
    if (pending_) {
        auto chosen = std::move(pending_);
        pending_.reset();
        return chosen;
    }
    for (size_t tried = 0; tried < ads_.size(); ++tried) {
        // rotation_ advances on every ad tried, skipped ones included, so filtered calls move the
        // shared rotation too; after one full pass without a match, nothing is served.
        const Ad& ad = ads_[rotation_++ % ads_.size()];
        if (!action || ad.action == *action)
            return ad;
    }
    return std::nullopt;
}

const AdCatalog::Ad* AdCatalog::find(const std::string& name) const
{
    for (const auto& ad : ads_) {
        // A bare number such as "03" matches the first ad, in sorted order, whose name starts with
        // "03-".
        if (ad.name == name || (!name.empty() && ad.name.size() > name.size() && ad.name.starts_with(name)
                                && ad.name[name.size()] == '-' && name.find('-') == std::string::npos))
            return &ad;
    }
    return nullptr;
}

bool AdCatalog::serveNext(const std::string& name)
{
    const Ad* ad = find(name);
    if (!ad)
        return false;
    std::lock_guard lock(mutex_);
    pending_ = *ad;
    return true;
}

void AdCatalog::serveNextAnswer(std::string json)
{
    std::lock_guard lock(mutex_);
    pending_ = Ad {"(given answer)", "", std::move(json)};
}

std::optional<std::string> AdCatalog::pendingName() const
{
    std::lock_guard lock(mutex_);
    if (!pending_)
        return std::nullopt;
    return pending_->name;
}

std::optional<std::string> AdCatalog::clickResponse(const std::string& adName) const
{
    // Names holding a slash or ".." get nothing without touching the disk.
    if (adName.find('/') != std::string::npos || adName.find("..") != std::string::npos)
        return std::nullopt;
    return readFile(std::filesystem::path(directory_) / "clicks" / (adName + ".json"));
}

}  // namespace sandbox
