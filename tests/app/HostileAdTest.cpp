/*
 * Runs each row of a table of oversized or pathological ad answers through the real program
 * against the sandbox, one parameterized case per row. A case queues the row's answer with the
 * sandbox catalog, may write a kept strings table and switch to a French locale, then runs a
 * script that puts the row's own steps between two "stats" commands and ends by tapping "Fat". The
 * two stats lines in the log give resident size before the ad, and peak size and longest turn
 * after it, which are held to the budgets below. The recorded audio must then hold sound.
 */
#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

// Ads built to exhaust the program, each in a whole run of the real program
// against the sandbox: it draws them, stays within its memory and stall
// budgets, and the sound board still answers a tap afterwards. The figures
// here are coarse on purpose (these runs share two cores, sometimes under the
// sanitizers); bench/flex and bench/ads hold the strict ones.
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The faults these ads found took 2.7 GB and stalls of 4 to 111 s.
constexpr long mostGrowthKB = sanitized ? 1024 * 1024 : 300 * 1024;
// Sizes are in KB. AddressSanitizer builds allow 1024 * 1024 KB (1 GiB) of growth and a 20 s
// stall; other builds allow 300 * 1024 KB (300 MiB) and 5 s.
constexpr long longestStallMs = sanitized ? 20000 : 5000;

// Appends whole copies of piece until the length reaches bytes, so the result can pass bytes by
// less than one piece. Reserving bytes + piece.size() covers that overshoot; for example "ab" with
// bytes 5 gives "ababab".
std::string repeated(std::string_view piece, size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

constexpr size_t megabytes = 1024 * 1024;

// Elements are spliced in as raw text, so callers pass comma-joined JSON objects. Nothing is
// escaped here or in textAd and searchAd, and none of the pieces repeated below contains a quote
// or backslash.
std::string flexAd(const std::string& elements)
{
    return R"({"text": "flex", "6": "url", "jsonp_url": "http://clicks.adwick.test/click/09-url-flex", "markup": {"v": [)" + elements + "]}}";
}

std::string hugeGradients()
{
    std::string elements;
    for (int i = 0; i < 60; ++i)
        elements += std::string(i ? "," : "") + R"({"t": "bg", "f": [0, -2000, 4096, 4096], "bc": [0.2, 0.4, 0.8, 1]})";
    return flexAd(elements);
}

std::string shrinkingLabels()
{
    // "shrink me " is 10 characters, so repeated stops at exactly 102 copies, which is 1020
    // characters; substr(0, 1024) then keeps all of them.
    std::string text = repeated("shrink me ", 1020).substr(0, 1024);
    std::string elements;
    for (int i = 0; i < 512; ++i)
        elements += std::string(i ? "," : "") + R"({"t": "l", "f": [0, 0, 320, 48], "fs": 144, "mfs": 0, "afstfw": true, "x": ")" + text + "\"}";
    return flexAd(elements);
}

std::string textAd(const std::string& text, const std::string& title)
{
    return R"({"text": ")" + text + R"(", "6": "url", "8": ")" + title +
        R"(", "204": "/static/iphone/ads/globe.png", "jsonp_url": "http://clicks.adwick.test/click/01-url-text"})";
}

std::string searchAd(const std::string& text, const std::string& placeholder)
{
    return R"({"text": ")" + text + R"(", "6": "url", "20": 1, "banner": "http://static.adwick.test/static/iphone/ads/search.png",
        "suggestion_url": "http://clicks.adwick.test/suggest?ad=08-url-search", "21": ")" + placeholder +
        R"(", "22": "http://www.demo.test/search-help.html", "jsonp_url": "http://clicks.adwick.test/click/08-url-search"})";
}

const std::string shown = "waitfor \"Adwick: Did receive ad\" 60\nwait 0.5\nscreenshot ad\nwait 1\nscreenshot ad-later\n";
const std::string searchPageOpenedAndClosed = shown + "tap 160 456\nwait 1.5\nscreenshot search-page\ntap \"Cancel\"\nwait 1\n";

struct HostileAd {
    const char* name;
    std::string answer;
    std::string script;
    // A strings table kept from an earlier run, and the language that reads it.
    std::string translation {};
};

const HostileAd hostileAds[] = {
    {"HugeGradients", hugeGradients(), shown},
    {"ShrinkingLabels", shrinkingLabels(), shown},
    {"FlexLabelText", flexAd(R"({"t": "l", "f": [0, 0, 320, 48], "x": ")" + repeated("label ", 8 * megabytes) + "\"}"), shown},
    {"TextAdText", textAd(repeated("long ad text ", 8 * megabytes), "Demo"), shown},
    {"TextAdTitle", textAd("Demo", repeated("title ", 8 * megabytes)), shown},
    {"SearchAdText", searchAd(repeated("search ", 8 * megabytes), "Search"), searchPageOpenedAndClosed},
    {"SearchPlaceholder", searchAd("Search", repeated("placeholder ", 8 * megabytes)), searchPageOpenedAndClosed},
    {"Translation", searchAd("Search the Demo Web", "Search"), shown,
     "\"Ads by Adwick\" = \"" + repeated("Annonces ", 2 * megabytes) + "\";\n"},
};

// The value of `key` in a "stats:" line.
long statsValue(const std::string& line, const std::string& key)
{
    // Finds " key=" and parses just after the '=', since the +2 skips the space and the '='; stol
    // stops at the first non-digit. For "stats: rss_kb=51200 ..." and key "rss_kb", parsing starts
    // at "51200". A missing key gives -1.
    size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 2));
}

std::vector<std::string> statsLines(const std::string& log)
{
    std::vector<std::string> lines;
    // Each line runs from "stats: " to the next newline, or to the end of the log when there is
    // none; the search resumes one character past the last hit.
    for (size_t at = log.find("stats: "); at != std::string::npos; at = log.find("stats: ", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
}

class HostileAdTest : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileAdTest, StaysWithinItsBudgetsAndTheBoardStillPlays)
{
    const HostileAd& ad = hostileAds[GetParam()];
    testing_support::SandboxScope sandbox;
    sandbox.server().catalog().serveNextAnswer(ad.answer);
    testing_support::TemporaryDirectory directory;
    std::string environment;
    if (!ad.translation.empty()) {
        // The kept table is written into the container's localization cache, and the French locale
        // makes the program look for fr.strings. The request check after the run shows it was read
        // from here and not downloaded.
        std::string folder = directory.file("container/Documents/adwick/localization_cache/20090609");
        ASSERT_FALSE(platform::FileManager::createDirectory(folder, true).isError());
        ASSERT_FALSE(platform::FileManager::writeAtomically(folder + "/fr.strings", ad.translation).isError());
        environment = "LC_ALL=fr_FR.UTF-8";
    }

    // The first stats gives the baseline after startup, and the second gives the peak and longest
    // turn across the ad. The tap on "Fat" after them is what the audio check listens for.
    std::string script = "stats\n" + ad.script + "stats\nwait 0.5\ntap \"Fat\"\nwait 1\nquit\n";
    std::string audio = directory.file("audio.wav");
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, script, &status,
        "--virtual-time --audio 'disk:" + audio + "'", environment);
    // Failure messages show only the first 4000 characters, because the log can carry megabytes of
    // ad text.
    ASSERT_EQ(status, 0) << log.substr(0, 4000);
    EXPECT_NE(log.find("Adwick: Did receive ad"), std::string::npos) << log.substr(0, 4000);

    auto stats = statsLines(log);
    ASSERT_EQ(stats.size(), 2u) << log.substr(0, 4000);
    // Growth is the peak after the ad minus the resident size before it. For example, 80000 KB
    // before and a 350000 KB peak is 270000 KB, inside the 307200 KB unsanitized budget.
    long before = statsValue(stats[0], "rss_kb"), peak = statsValue(stats[1], "peak_rss_kb");
    long stall = statsValue(stats[1], "longest_turn_ms");
    ASSERT_GT(before, 0) << stats[0];
    ASSERT_GE(stall, 0) << stats[1];
    EXPECT_LE(peak - before, mostGrowthKB) << stats[0] << "\n" << stats[1];
    EXPECT_LE(stall, longestStallMs) << stats[1];
    std::printf("%s: grew %ld KB at most, longest stall %ld ms\n", ad.name, peak - before, stall);

    if (!ad.translation.empty()) {
        EXPECT_TRUE(sandbox.requestsTo("/static/iphone/i18n/20090609/fr.strings").empty()) << "the kept table is the one read";
    }

    // The tap after the ad is heard.
    EXPECT_NE(log.find("headless: tap \"Fat\""), std::string::npos);
    auto played = apptest::readAudio(audio);
    // Any nonzero sample in the recording counts as the board having answered.
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](float sample) { return sample != 0; })) << "no sound after the tap";
}

INSTANTIATE_TEST_SUITE_P(EveryShape, HostileAdTest, ::testing::Range<size_t>(0, std::size(hostileAds)),
    [](const ::testing::TestParamInfo<size_t>& info) { return std::string(hostileAds[info.param].name); });

}  // namespace
