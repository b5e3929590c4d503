/*
 * Keeps preferences as a property-list dictionary in a file, and works out language and locale
 * from the environment. The constructor loads the file into store_ or leaves it an empty
 * dictionary; reads go to store_ under mutex_, and the languages and locale keys fall back to the
 * environment when store_ lacks them. setObject() changes store_ and serializes it under the lock,
 * then writes the file outside the lock, so a slow write holds up no reader.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/AppContainer.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// "fr_FR.UTF-8@euro" -> "fr_FR"
std::string localeName(std::string_view raw)
{
    // A name with neither '.' nor '@' is kept whole.
    size_t cut = raw.find_first_of(".@");
    return std::string(raw.substr(0, cut));
}

std::string languageOf(std::string_view locale)
{
    size_t cut = locale.find_first_of("_-");
    return std::string(locale.substr(0, cut));
}

bool isPortable(std::string_view locale) { return locale.empty() || locale == "C" || locale == "POSIX"; }

}  // namespace

std::pair<Value, std::string> UserDefaults::languageAndLocaleFromEnvironment(const EnvironmentReader& getenv)
{
    std::string locale;
    // The first set, non-empty variable wins, in POSIX order.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = getenv(name); value && !value->empty()) {
            locale = localeName(*value);
            break;
        }
    }
    bool portable = isPortable(locale);
    // With no usable locale, "en_US" is reported.
    if (portable)
        locale = "en_US";

    std::vector<Value> languages;
    // Empty, "C" and "POSIX" entries are skipped, and a language already in the list is not added
    // again.
    auto add = [&](std::string language) {
        if (language.empty() || isPortable(language))
            return;
        for (const auto& existing : languages) {
            if (existing.asString() == language)
                return;
        }
        languages.emplace_back(language);
    };
    // LANGUAGE is a colon-separated priority list, ignored under the C locale.
    if (auto list = getenv("LANGUAGE"); list && !portable) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            add(languageOf(localeName(rest.substr(0, colon))));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // LANG=fr_FR.UTF-8 with LANGUAGE=de:fr gives ["de", "fr", "en"] and "fr_FR"; under the C
    // locale both entries give "en", so the list is ["en"].
    add(languageOf(locale));
    add("en");
    return {Value::array(std::move(languages)), locale};
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), store_(Value::dictionary({}))
{
    if (!FileManager::fileExists(path_))
        return;
    auto text = FileManager::readFile(path_, 16 * 1024 * 1024);
    if (text.isError()) {
        Log::write("UserDefaults: " + text.error().localizedDescription());
        return;
    }
    auto parsed = PropertyList::parse(text.value());
    // A file that parses to something other than a dictionary is ignored as well.
    if (parsed.isError() || !parsed.value().isDictionary()) {
        // The unreadable file is left in place; the next write replaces it.
        Log::write("UserDefaults: ignoring unreadable store " + path_ +
                   (parsed.isError() ? ": " + parsed.error().localizedDescription() : std::string()));
        return;
    }
    store_ = parsed.value();
}

std::shared_ptr<UserDefaults> UserDefaults::create(std::string path)
{
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(path)));
}

UserDefaults& UserDefaults::standard()
{
    // Created once, in a thread-safe way, on the first call, and never deleted, so the reference
    // stays valid until exit.
    static UserDefaults* defaults = [] {
        // Without a bundle identifier, a fixed fallback name is used for the file.
        std::string identifier = Bundle::main().bundleIdentifier().value_or("tarnwick");
        std::string path = FileManager::appendingPathComponent(AppContainer::preferencesDirectory(), identifier + ".plist");
        return new UserDefaults(path);
    }();
    return *defaults;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const
{
    {
        // The lock is released before the environment is read.
        std::lock_guard lock(mutex_);
        if (const Value* value = store_.find(key))
            return *value;
    }
    // A value stored under either key takes precedence; otherwise the environment is read again on
    // each call.
    if (key == languagesKey || key == localeKey) {
        auto [languages, locale] = languageAndLocaleFromEnvironment([](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
        return key == languagesKey ? languages : Value(locale);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->string();
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    if (!value)
        return false;
    // Only "YES", "true" and "1" read as true; any other string is false.
    if (value->isString())
        return value->asString() == "YES" || value->asString() == "true" || value->asString() == "1";
    return value->asBoolean();
}

bool UserDefaults::setObject(std::string_view key, std::optional<Value> value)
{
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // The in-memory store keeps the new value even when the write below fails.
        store_ = store_.with(key, std::move(value));
        text = PropertyList::serialize(store_);
    }
    auto folder = FileManager::deletingLastPathComponent(path_);
    // Whether the directory is created is not checked; a failure shows in the write that follows.
    if (!folder.empty())
        (void)FileManager::createDirectory(folder, true);
    auto written = FileManager::writeAtomically(path_, text);
    if (written.isError()) {
        Log::write("UserDefaults: " + written.error().localizedDescription());
        return false;
    }
    return true;
}

}  // namespace platform
