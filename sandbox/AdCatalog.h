#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// The ad server's stock: one JSON answer per file in `ads/`, named
// "NN-action-slug.json" so that the server knows each ad's click action
// without reading the JSON; the click response for an ad is the file of the
// same name in `clicks/`. Answers are served as they are written.
class AdCatalog {
public:
    struct Ad {
        std::string name;    // file name without ".json"
        std::string action;  // from the file name
        std::string json;
    };

    static std::unique_ptr<AdCatalog> load(const std::string& dataDirectory, std::string* error = nullptr);

    const std::vector<Ad>& ads() const { return ads_; }
    // The next ad in rotation; with an action, the next ad of that action.
    std::optional<Ad> next(const std::optional<std::string>& action = std::nullopt);
    std::optional<std::string> clickResponse(const std::string& adName) const;

private:
    AdCatalog() = default;

    std::string directory_;
    std::vector<Ad> ads_;
    std::mutex mutex_;
    size_t rotation_ = 0;
};

}  // namespace sandbox
