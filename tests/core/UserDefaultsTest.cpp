/*
 * Tests UserDefaults, a key-value store kept in a property-list file: values written with
 * setObject come back from a new instance on the same path, storing nullopt removes a key, an
 * unparsable file reads as empty and is replaced on the next write, and the language and locale
 * keys come from the environment unless stored. Each test builds its file path inside a
 * testing_support::TemporaryDirectory.
 */
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"

#include "TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <map>

using namespace platform;

TEST(UserDefaultsTest, StoresReloadsAndRemoves)
{
    testing_support::TemporaryDirectory dir;
    std::string path = dir.file("Library/Preferences/app.plist");
    {
        // The block ends this instance before the reload, so the second create sees only what
        // reached the file.
        auto defaults = UserDefaults::create(path);
        EXPECT_FALSE(defaults->objectForKey("missing"));
        EXPECT_TRUE(defaults->setObject("name", Value("value")));
        EXPECT_TRUE(defaults->setObject("list", Value::array({1, "two"})));
        EXPECT_TRUE(defaults->setObject("gone", Value(true)));
        // Storing nullopt removes the key and still reports success.
        EXPECT_TRUE(defaults->setObject("gone", std::nullopt));
    }
    auto reloaded = UserDefaults::create(path);
    EXPECT_EQ(reloaded->stringForKey("name"), "value");
    EXPECT_EQ(*reloaded->objectForKey("list"), Value::array({1, "two"}));
    EXPECT_FALSE(reloaded->objectForKey("gone"));
}

TEST(UserDefaultsTest, UnreadableStoreStartsEmptyAndIsReplacedOnWrite)
{
    testing_support::TemporaryDirectory dir;
    std::string path = dir.file("app.plist");
    // Plants a file that cannot be parsed as a property list.
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("{ this is not \"a property list")));
    auto defaults = UserDefaults::create(path);
    EXPECT_FALSE(defaults->objectForKey("this"));
    EXPECT_TRUE(defaults->setObject("k", Value(1)));
    // A new instance on the same path must read the replaced file, not the broken one.
    EXPECT_EQ(*UserDefaults::create(path)->objectForKey("k"), Value(1));
}

TEST(UserDefaultsTest, StoredLanguagesWinOverTheEnvironment)
{
    testing_support::TemporaryDirectory dir;
    auto defaults = UserDefaults::create(dir.file("app.plist"));
    // The language list is answered even when nothing was stored, so this holds in an empty store.
    ASSERT_TRUE(defaults->objectForKey("AppleLanguages"));  // always answered
    defaults->setObject("AppleLanguages", Value::array({"de"}));
    defaults->setObject("AppleLocale", Value("de_DE"));
    EXPECT_EQ(*defaults->objectForKey("AppleLanguages"), Value::array({"de"}));
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "de_DE");
}

TEST(UserDefaultsTest, LanguagesAndLocaleFromTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> environment;
        Value languages;
        std::string locale;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; encoding and modifier suffixes are
    // dropped, and "en" follows the chosen language. "C" and "POSIX" give only "en" and "en_US",
    // ignoring LANGUAGE. A LANGUAGE list goes first with regions dropped, then LANG's language,
    // while the locale still comes from LANG.
    const Case cases[] = {
        {{{"LANG", "fr_FR.UTF-8"}}, Value::array({"fr", "en"}), "fr_FR"},
        {{{"LANG", "C"}}, Value::array({"en"}), "en_US"},
        {{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, Value::array({"en"}), "en_US"},
        {{}, Value::array({"en"}), "en_US"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "es_ES.UTF-8@euro"}}, Value::array({"es", "en"}), "es_ES"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "it_IT"}}, Value::array({"it", "en"}), "it_IT"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:fr"}}, Value::array({"pt", "fr", "de", "en"}), "de_DE"},
    };
    for (const auto& c : cases) {
        // The lookup is injected so the cases do not read the real environment; an unset name
        // answers nullopt.
        auto [languages, locale] = UserDefaults::languageAndLocaleFromEnvironment([&](const char* name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        EXPECT_EQ(languages, c.languages) << locale;
        EXPECT_EQ(locale, c.locale);
    }
}
