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
    // An ad chosen with serveNext comes first, whatever the action.
    std::optional<Ad> next(const std::optional<std::string>& action = std::nullopt);
    // The ad named `name` (its file name without ".json", or just its number
    // "NN") is the next one served, once; the rotation then goes on where it
    // was. False, and nothing changes, when there is no such ad.
    bool serveNext(const std::string& name);
    // The next answer is `json` exactly as given, once: for showing how a
    // client copes with an answer the catalog does not hold.
    void serveNextAnswer(std::string json);
    // The name of the ad chosen to come next ("(given answer)" for a verbatim one).
    std::optional<std::string> pendingName() const;
    const Ad* find(const std::string& name) const;
    std::optional<std::string> clickResponse(const std::string& adName) const;

private:
    AdCatalog() = default;

    std::string directory_;
    std::vector<Ad> ads_;
    mutable std::mutex mutex_;
    size_t rotation_ = 0;
    std::optional<Ad> pending_;
};

}  // namespace sandbox
