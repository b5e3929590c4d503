#pragma once

#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AdwickURLDownload;
namespace platform {
class UserDefaults;
}

// The ad client's own texts in the user's language: English text is the key,
// translations come from a strings table downloaded once from the static-
// content host and kept on disk; whatever has no translation stays English.
// One instance per process, never freed.
class AdwickLocalizer : public std::enable_shared_from_this<AdwickLocalizer> {
public:
    static constexpr const char* versionTag = "20090609";

    static AdwickLocalizer& sharedLocalizer();
    static AdwickLocalizer* allocWithZone();  // nothing after the first

    const std::string& preferredLanguage() const;
    // "AppleLocale" from the user defaults when it is a string; read each time.
    std::optional<std::string> currentLocale() const;

    void downloadResourcesIfNecessary();
    // The table's translation of key (its first maximumTranslationBytes,
    // cut between characters: the table comes from the server and is kept
    // on disk, and a translation labels a banner), else the key itself.
    std::string localizedStringForKey(std::string_view key);
    static constexpr size_t maximumTranslationBytes = 1024;
    void loadStrings();

    static std::string cacheDirectory();
    // A language names a file and a path segment of the download address, so
    // only a plain language code (ASCII letters, digits, "-", "_"; at most
    // maximumLanguageCodeLength bytes) is used; anything else stands for "en".
    static constexpr size_t maximumLanguageCodeLength = 64;
    static bool isLanguageCode(std::string_view language);
    static std::string stringsPathForLanguage(std::string_view language);
    static std::string downloadURLForLanguage(std::string_view language);
    // The first "AppleLanguages" entry, or "en" when the list is missing or
    // empty or that entry is no language code.
    static std::string preferredLanguageFrom(const platform::UserDefaults& defaults);

    void downloadDidSucceed(AdwickURLDownload& download);
    void downloadDidFail(AdwickURLDownload& download);

private:
    AdwickLocalizer() = default;

    std::optional<platform::Value> strings_;
};
