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
    for (size_t tried = 0; tried < ads_.size(); ++tried) {
        const Ad& ad = ads_[rotation_++ % ads_.size()];
        if (!action || ad.action == *action)
            return ad;
    }
    return std::nullopt;
}

std::optional<std::string> AdCatalog::clickResponse(const std::string& adName) const
{
    if (adName.find('/') != std::string::npos || adName.find("..") != std::string::npos)
        return std::nullopt;
    return readFile(std::filesystem::path(directory_) / "clicks" / (adName + ".json"));
}

}  // namespace sandbox
