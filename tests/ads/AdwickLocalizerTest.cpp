/*
 * Tests the process-wide localizer, which maps strings through a table cached in the documents
 * folder and downloaded from the sandbox's static server. Each test starts with the French table
 * file removed. The sandbox counts requests for the table, so a test can tell whether a download
 * happened again. Checked are the path and address built from a language, which inputs count as a
 * language code, how a missing, malformed, large or changed table is read, and what a successful,
 * refused or failed download leaves on disk.
 */
#include "ads/services/AdwickLocalizer.h"

#include "AdsTestEnvironment.h"
#include "ads/core/AdwickURLDownload.h"
#include "SandboxScope.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

using namespace platform;

// The localizer is a process-wide instance that loads its table once, as in
// the application; ctest runs each of these tests in a process of its own.
namespace {

class AdwickLocalizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        // The environment's preferred language is fr (see PathsAndLanguage), so this is the file
        // the shared localizer reads.
        path = AdwickLocalizer::stringsPathForLanguage("fr");
        (void)FileManager::removeItem(path);
    }
    AdwickLocalizer& localizer() { return AdwickLocalizer::sharedLocalizer(); }
    size_t stringsRequests() { return sandbox.requestsTo("/static/iphone/i18n/20090609/fr.strings").size(); }
    void runDownload(size_t expectedRequests)
    {
        localizer().downloadResourcesIfNecessary();
        // Waits up to 15 seconds for the table request count to reach the expected total. It then
        // runs half a second more to let the answer be handled before the test looks at the file.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return stringsRequests() >= expectedRequests; }, 15.0));
        RunLoop::main().runFor(0.5);
    }

    std::string path;
    testing_support::SandboxScope sandbox;
};

}  // namespace

TEST_F(AdwickLocalizerTest, PathsAndLanguage)
{
    EXPECT_EQ(localizer().preferredLanguage(), "fr");
    EXPECT_EQ(localizer().currentLocale(), "fr_FR");
    EXPECT_EQ(path, testing_support::AdsTestEnvironment::shared().documentsPath() + "/adwick/localization_cache/20090609/fr.strings");
    EXPECT_EQ(AdwickLocalizer::downloadURLForLanguage("fr"), "http://static.adwick.test/static/iphone/i18n/20090609/fr.strings");

    testing_support::TemporaryDirectory dir;
    auto defaults = UserDefaults::create(dir.file("d.plist"));
    defaults->setObject("AppleLanguages", Value::array({}));
    // An empty AppleLanguages list falls back to en; otherwise the first entry is used.
    EXPECT_EQ(AdwickLocalizer::preferredLanguageFrom(*defaults), "en");
    defaults->setObject("AppleLanguages", Value::array({"de", "fr"}));
    EXPECT_EQ(AdwickLocalizer::preferredLanguageFrom(*defaults), "de");
}

// The language names a file and a path segment of the download: only a plain
// language code is used, anything else stands for English.
TEST_F(AdwickLocalizerTest, OnlyLanguageCodesReachTheFileAndTheAddress)
{
    const std::string folder = AdwickLocalizer::cacheDirectory() + "/";
    const std::string base = "http://static.adwick.test/static/iphone/i18n/20090609/";
    struct Case {
        std::string input;
        std::string used;
    };
    // 64 characters pass and 65 do not. Empty input, path pieces, query, fragment and escape
    // characters, a space, a backslash, an embedded NUL and bytes outside ASCII all fall back to
    // en.
    const Case cases[] = {
        {"fr", "fr"},
        {"zh-Hant", "zh-Hant"},
        {"en_GB", "en_GB"},
        {"es-419", "es-419"},
        {std::string(64, 'l'), std::string(64, 'l')},
        {std::string(65, 'l'), "en"},
        {"", "en"},
        {"..", "en"},
        {"../../x", "en"},
        {"../../etc/passwd", "en"},
        {"a/b", "en"},
        {"fr?x=1", "en"},
        {"fr#x", "en"},
        {"fr%2Fx", "en"},
        {"zh Hant", "en"},
        {"fr\\x", "en"},
        {std::string("nul\0byte", 8), "en"},
        {"fran\xc3\xa7" "ais", "en"},
    };
    testing_support::TemporaryDirectory dir;
    auto defaults = UserDefaults::create(dir.file("d.plist"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // isLanguageCode holds exactly for the inputs that come through unchanged.
        EXPECT_EQ(AdwickLocalizer::isLanguageCode(c.input), c.input == c.used);
        EXPECT_EQ(AdwickLocalizer::stringsPathForLanguage(c.input), folder + c.used + ".strings");
        EXPECT_EQ(AdwickLocalizer::downloadURLForLanguage(c.input), base + c.used + ".strings");
        // The bad input comes first with de after it. The expected en rather than de shows a bad
        // entry is replaced by English, not skipped for the next one.
        defaults->setObject("AppleLanguages", Value::array({Value(c.input), Value("de")}));
        EXPECT_EQ(AdwickLocalizer::preferredLanguageFrom(*defaults), c.used);
    }
}

TEST_F(AdwickLocalizerTest, WithoutAFileEveryKeyIsItsOwnTranslation)
{
    EXPECT_EQ(localizer().localizedStringForKey("Ads by Adwick"), "Ads by Adwick");
}

TEST_F(AdwickLocalizerTest, TableInUseEmptyValuesIgnoredAndReadOncePerProcess)
{
    // The empty value for Ads by Adwick must be ignored, so that key comes back as itself.
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view(
        "\"Call %@?\" = \"Appeler %@ ?\";\n\"Ads by Adwick\" = \"\";\n\"Cancel\" = \"Annuler\";\n")));
    EXPECT_EQ(localizer().localizedStringForKey("Call %@?"), "Appeler %@ ?");
    EXPECT_EQ(localizer().localizedStringForKey("Ads by Adwick"), "Ads by Adwick");
    EXPECT_EQ(localizer().localizedStringForKey("Not in the table"), "Not in the table");
    // The table was read at the first lookup, so rewriting the file changes nothing in this
    // process.
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("\"Cancel\" = \"Changed\";")));
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Annuler");
}

TEST_F(AdwickLocalizerTest, MalformedTableIsTreatedAsEmptyAndFetchedAgain)
{
    // Without the closing semicolon the table is malformed. The lookup treats it as empty and the
    // file is removed, so a download can fetch it again.
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("\"Cancel\" = \"Annuler\"")));
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Cancel");
    EXPECT_FALSE(FileManager::fileExists(path));
    runDownload(1);
    EXPECT_TRUE(FileManager::fileExists(path));
}

// The download accepts tables up to its body limit; one that large is read
// back whole rather than taken for empty.
TEST_F(AdwickLocalizerTest, LargeTableWithinTheDownloadLimitIsUsed)
{
    std::string table = "\"Cancel\" = \"Annuler\";\n";
    // Entries of over 200 characters each are added until the table passes 5 MiB, which must still
    // be under the download's body limit.
    std::string filler = "\"k" + std::string(200, 'x');
    for (int i = 0; table.size() < 5 * 1024 * 1024; ++i)
        table += filler + std::to_string(i) + "\" = \"v\";\n";
    ASSERT_LT(table.size(), AdwickURLDownload::maximumBodySize);
    ASSERT_TRUE(FileManager::writeAtomically(path, table));
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Annuler");
    EXPECT_TRUE(FileManager::fileExists(path));
}

TEST_F(AdwickLocalizerTest, DownloadsTheTableOnceAndKeepsIt)
{
    runDownload(1);
    ASSERT_TRUE(FileManager::fileExists(path));
    // The cached file is byte for byte the file the sandbox serves.
    std::string served = FileManager::readFile(sandbox::SandboxServer::defaultDataDirectory() + "/static/iphone/i18n/20090609/fr.strings").value();
    EXPECT_EQ(FileManager::readFile(path).value(), served);
    // With a table already on disk, a second call sends no request and the count stays at 1.
    localizer().downloadResourcesIfNecessary();
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(stringsRequests(), 1u);
}

TEST_F(AdwickLocalizerTest, RefusalLeavesAnEmptyFileAndNoLaterDownload)
{
    // A 404 leaves a zero-length file, which then counts as a table already present, so no later
    // call downloads again.
    sandbox.server().faults().set("/static/iphone/i18n/20090609/fr.strings", sandbox::FaultSwitches::Fault::fromQuery("status=404"));
    runDownload(1);
    ASSERT_TRUE(FileManager::fileExists(path));
    EXPECT_EQ(FileManager::attributesOfItem(path)->size, 0u);
    localizer().downloadResourcesIfNecessary();
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(stringsRequests(), 1u);
}

TEST_F(AdwickLocalizerTest, NetworkFailureLeavesNoFileAndTheNextRequestTriesAgain)
{
    // A cut connection leaves no file. Once the fault is cleared, the next call downloads again
    // and the total reaches 2.
    sandbox.server().faults().set("/static/iphone/i18n/20090609/fr.strings", sandbox::FaultSwitches::Fault::fromQuery("truncate=1"));
    runDownload(1);
    EXPECT_FALSE(FileManager::fileExists(path));
    sandbox.server().faults().clearAll();
    runDownload(2);
    EXPECT_TRUE(FileManager::fileExists(path));
}
