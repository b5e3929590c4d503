#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "sandbox/SoakScript.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

// The real program, headless, on a simulated clock: a tap on a button is
// heard in the audio it writes.
TEST(EndToEndTest, HeadlessTapOnAButtonIsHeard)
{
    testing_support::TemporaryDirectory directory;
    ASSERT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"),
        std::string_view("wait 0.5\ntap \"Fat\"\nwait 2\nscreenshot after\n")).isError());
    std::string output = directory.file("out");
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath() +
        "' --script '" + directory.file("script.txt") + "' --output '" + output + "' --audio 'disk:" + output + "/audio.wav' > '" + directory.file("stdout.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << platform::FileManager::readFile(directory.file("stdout.txt")).value();

    EXPECT_TRUE(std::filesystem::exists(output + "/001-after.png"));
    auto log = platform::FileManager::readFile(output + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_NE(log.value().find("headless: tap \"Fat\""), std::string::npos) << log.value();

    auto played = apptest::readAudio(output + "/audio.wav");
    auto clip = apptest::decodedClip(apptest::resourcesPath() + "/fat.wav");
    ASSERT_FALSE(clip.empty());
    // The finger comes up (and the button fires) a moment after 0.5 s.
    const size_t earliest = size_t(0.5 * apptest::sampleRate);
    const size_t latest = size_t(0.6 * apptest::sampleRate);
    ASSERT_GT(played.size(), latest + clip.size());
    size_t start = earliest;
    while (start <= latest && apptest::matchingFrames(played, start, clip) != clip.size())
        ++start;
    ASSERT_LE(start, latest) << "the clip is not in the written audio";
    for (size_t f = 0; f < start; ++f)
        ASSERT_EQ(played[f], 0.0f) << "sound before the tap at frame " << f;
}

namespace {

struct HeadlessRun {
    int status;
    std::string output;  // standard output and error
};

HeadlessRun runHeadless(const testing_support::TemporaryDirectory& directory, const std::string& script, const std::string& extraOptions)
{
    EXPECT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"), script).isError());
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath()
        + "' --script '" + directory.file("script.txt") + "' --output '" + directory.file("out") + "' " + extraOptions + " > '"
        + directory.file("stdout.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return {status, platform::FileManager::readFile(directory.file("stdout.txt")).value()};
}

}  // namespace

// The whole ad loop in the real program: the host's ad request reaches the
// sandbox, the banner shows the ad, and a tap on it reports the click with
// the finger's history.
TEST(EndToEndTest, ABannerAdIsShownAndATapReportsTheClickWithItsTouches)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("01"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot ad\ntap 160 456\nwait 1\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Adwick: Did receive ad"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/001-ad.png")));

    auto requests = sandbox.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].query.starts_with("s=c3f07e91d2b85a4&f=jsonp&")) << requests[0].query;

    auto clicks = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/click/"); });
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    // A began and an ended record where the finger was, in the ad view's points.
    EXPECT_TRUE(clicks[0].body.starts_with("{\"interactions\":[\"0,160,24,")) << clicks[0].body;
    EXPECT_NE(clicks[0].body.find("\",\"1,160,24,"), std::string::npos) << clicks[0].body;
}

// An image banner fires its impression pixels when it is drawn, once.
TEST(EndToEndTest, AnImageBannerFiresItsPixelsOnce)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("07"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot ad\nwait 0.5\nscreenshot again\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    auto pixels = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/pixel/"); });
    ASSERT_EQ(pixels.size(), 2u) << log;
    // Both are fetched at once, so they may arrive in either order.
    std::set<std::string> paths { pixels[0].path, pixels[1].path };
    EXPECT_EQ(paths, (std::set<std::string> { "/pixel/cpm/07-url-banner", "/pixel/track/07-url-banner" }));
}

// The flex demo script: the sandbox's flex ad rotates in, is swiped to its
// second page and tapped; the click report carries the container's touches,
// the pages' scroll record and the tapped button's own touches.
TEST(EndToEndTest, AFlexAdRotatesInAndATapReportsEveryElementsHistory)
{
    testing_support::SandboxScope sandbox;
    testing_support::TemporaryDirectory directory;
    auto script = platform::FileManager::readFile(std::string(TW_SOURCE_DIR) + "/sandbox/scripts/flex-demo.txt");
    ASSERT_FALSE(script.isError());
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, script.value(), &status, "--virtual-time");
    ASSERT_EQ(status, 0) << log;
    for (const char* shot : {"001-flex-start", "002-flex-pulse", "003-flex-page-2", "004-flex-click"})
        EXPECT_TRUE(std::filesystem::exists(directory.file(std::string("out/") + shot + ".png"))) << shot;

    auto clicks = sandbox.server().requestLog().entriesMatching(
        [](const auto& entry) { return entry.path == "/click/09-url-flex"; });
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    const std::string& body = clicks[0].body;
    EXPECT_TRUE(body.starts_with("{\"interactions\":{\"container\":{\"touches\":[\"0,298,24,")) << body;
    EXPECT_NE(body.find("\"pages\":[\"1,"), std::string::npos) << body;
    // The button's own coordinates: its frame starts at (286, 12).
    EXPECT_NE(body.find("\"button\":{\"touches\":[\"0,12,12,"), std::string::npos) << body;
}

// The summary names what this run wrote, and only that; a reused folder
// starts fresh; a log that cannot be written stops the run before it starts.
TEST(EndToEndTest, HeadlessSummaryIsTrueAndTheOutputFolderStartsFresh)
{
    testing_support::TemporaryDirectory directory;
    std::string out = directory.file("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/009-old.png", std::string_view("x")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/headless.log", std::string_view("an old line\n")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/notes.txt", std::string_view("mine")).isError());

    HeadlessRun run = runHeadless(directory, "screenshot one\n", "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 1 screenshot in " + out + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + out + "/headless.log\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Audio: no sound played"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/009-old.png"));
    EXPECT_TRUE(std::filesystem::exists(out + "/notes.txt"));
    auto log = platform::FileManager::readFile(out + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_EQ(log.value().find("an old line"), std::string::npos);
    // Virtual time starts at the present: the log carries today's date.
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    char month[8];
    std::strftime(month, sizeof month, "%b", &today);
    EXPECT_EQ(log.value().rfind(month, 0), 0u) << log.value();

    // With --log elsewhere, the summary names that file.
    run = runHeadless(directory, "log \"x\"\n", "--log '" + directory.file("elsewhere.log") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 0 screenshots in"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + directory.file("elsewhere.log") + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("headless.log"), std::string::npos) << run.output;

    run = runHeadless(directory, "screenshot never\n", "--log /nonexistent-directory/x.log");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("--log: cannot write the log /nonexistent-directory/x.log"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/001-never.png"));
}

// A search ad in the real program: its banner opens the search page, typing
// brings suggestions, and picking one reports the click with the query and
// opens the results in the in-app browser.
TEST(EndToEndTest, ASearchAdSuggestsAndItsPickedSuggestionIsTheClick)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("08"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot banner\ntap 160 456\nwait 1.5\ntype \"ca\"\nsettle 20\nwait 0.1\n"
        "screenshot suggestions\ntap \"camera\"\nsettle 20\nwait 1\nsettle 20\nscreenshot result\nquit\n",
        &status);
    ASSERT_EQ(status, 0) << log;
    for (const char* shot : {"out/001-banner.png", "out/002-suggestions.png", "out/003-result.png"})
        EXPECT_TRUE(std::filesystem::exists(directory.file(shot))) << shot;

    auto suggestions = sandbox.requestsTo("/suggest");
    ASSERT_FALSE(suggestions.empty()) << log;
    EXPECT_NE(suggestions[0].query.find("&query=ca"), std::string::npos) << suggestions[0].query;
    auto clicks = sandbox.requestsTo("/click/08-url-search");
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_NE(clicks[0].body.find("\"query\":\"camera\""), std::string::npos) << clicks[0].body;
    // The browser asked the demo web for the results page the click's answer named.
    auto results = sandbox.server().requestLog().entriesMatching(
        [](const auto& entry) { return entry.host.starts_with("www.demo.test") && entry.path == "/search"; });
    ASSERT_EQ(results.size(), 1u) << log;
    EXPECT_EQ(results[0].query, "q=camera");
}

// A canvas ad in the real program: the tap opens the canvas page, the page
// is told the ad's address (its frame then loads the ad's page), and its
// Close button gives the banner back, which takes the next tap again. The
// page answers the Close tap in real time (slowly on an instrumented build),
// so the script waits for the canvas to say it closes.
TEST(EndToEndTest, ACanvasAdOpensItsPageAndClosesFromIt)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("02"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\ntap 160 456\nsettle 20\nwait 6\nscreenshot canvas\n"
        "tap 287 121\nwaitfor \"Adwick: the canvas closes\" 30\nwait 2\nscreenshot closed\ntap 160 456\nsettle 20\nwait 1\nquit\n",
        &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/001-canvas.png")));
    EXPECT_EQ(sandbox.requestsTo("/static/iphone/canvas.html").size(), 2u) << log;
    EXPECT_GE(sandbox.requestsTo("/gallery.html").size(), 1u) << log;
    EXPECT_EQ(sandbox.requestsTo("/click/02-canvas-text").size(), 2u) << log;
}

// An hour of use in virtual time: a fresh ad every minute through the
// sandbox's rotation, every ad of the first round and then every tenth
// clicked and its page, sheet or screen closed again. After the first ten
// minutes no count of live objects grows (the samples fall at the end of
// minutes when a text or search ad is on show, so they compare exactly).
TEST(EndToEndTest, AnHourOfRefreshesAndClicksLeavesNothingBehind)
{
    testing_support::SandboxScope sandbox;
    sandbox::SoakScript soak(sandbox.server().catalog());
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, soak.script({.refreshes = 60, .clickEvery = 10, .statsEvery = 10}),
        &status, "--virtual-time");
    ASSERT_EQ(status, 0) << log;

    auto samples = sandbox::SoakScript::samples(log);
    ASSERT_EQ(samples.size(), 7u) << log;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine holds freed memory back by design.
    const long rssAllowance = LONG_MAX / 2;
#else
    const long rssAllowance = 8 * 1024;
#endif
    for (const auto& finding : sandbox::SoakScript::growth(samples, 1, 1, rssAllowance))
        ADD_FAILURE() << finding;
    EXPECT_EQ(samples.back().at("downloads"), 0);
    EXPECT_EQ(samples.back().at("connections"), 0);

    EXPECT_EQ(sandbox.requestsTo("/ad_source.php").size(), 61u);
    // Every ad of the rotation (text, search and flex ads) was on show and
    // its click reached the sandbox: the first round's, then the tenths'.
    auto clicks = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/click/"); });
    std::set<std::string> clicked;
    for (const auto& click : clicks)
        clicked.insert(click.path.substr(7));
    EXPECT_EQ(clicked, std::set<std::string>(soak.rotation().begin(), soak.rotation().end()));
    EXPECT_EQ(clicks.size(), soak.rotation().size() + 6);
}
