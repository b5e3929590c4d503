#pragma once

#include "platform/core/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A per-application store of Values, read from its file at start and written
// atomically on every change. "AppleLanguages" and "AppleLocale" fall back to
// the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) when not stored.
class UserDefaults {
public:
    static constexpr std::string_view languagesKey = "AppleLanguages";
    static constexpr std::string_view localeKey = "AppleLocale";

    // The application's store in its container's preferences folder.
    static UserDefaults& standard();
    static std::shared_ptr<UserDefaults> create(std::string path);

    std::optional<Value> objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    // Storing no value removes the key. Returns false when the file could not
    // be written (the value is kept in memory all the same).
    bool setObject(std::string_view key, std::optional<Value> value);
    const std::string& path() const { return path_; }

    using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;
    // {languages, locale} as the environment gives them.
    static std::pair<Value, std::string> languageAndLocaleFromEnvironment(const EnvironmentReader& getenv);

private:
    explicit UserDefaults(std::string path);

    std::string path_;
    mutable std::mutex mutex_;
    Value store_;
};

}  // namespace platform
