#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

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

// Runs the real program headless against the in-process sandbox.
std::string runHeadlessAgainstSandbox(testing_support::SandboxScope& sandbox, testing_support::TemporaryDirectory& directory,
    std::string_view script, int* status)
{
    EXPECT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"), script).isError());
    std::string output = directory.file("out");
    std::string command = "TARNWICK_SANDBOX='" + sandbox.server().address() + "' TW_CONTAINER_DIR='" + directory.file("container") +
        "' '" + TARNWICK_BINARY + "' --headless --bundle '" + apptest::resourcesPath() + "' --script '" + directory.file("script.txt") +
        "' --output '" + output + "' --audio dummy > '" + directory.file("stdout.txt") + "' 2>&1";
    *status = std::system(command.c_str());
    auto log = platform::FileManager::readFile(output + "/headless.log");
    return log.isError() ? platform::FileManager::readFile(directory.file("stdout.txt")).value() : log.value();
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
    std::string log = runHeadlessAgainstSandbox(sandbox, directory,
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
    std::string log = runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot ad\nwait 0.5\nscreenshot again\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    auto pixels = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/pixel/"); });
    ASSERT_EQ(pixels.size(), 2u) << log;
    EXPECT_EQ(pixels[0].path + " " + pixels[1].path, "/pixel/cpm/07-url-banner /pixel/track/07-url-banner");
}

// A canvas ad in the real program: the tap opens the canvas page, the page
// is told the ad's address (its frame then loads the ad's page), and its
// Close button gives the banner back, which takes the next tap again.
TEST(EndToEndTest, ACanvasAdOpensItsPageAndClosesFromIt)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("02"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\ntap 160 456\nsettle 20\nwait 6\nscreenshot canvas\n"
        "tap 287 121\nwait 2\nscreenshot closed\ntap 160 456\nsettle 20\nwait 1\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/001-canvas.png")));
    EXPECT_EQ(sandbox.requestsTo("/static/iphone/canvas.html").size(), 2u) << log;
    EXPECT_GE(sandbox.requestsTo("/gallery.html").size(), 1u) << log;
    EXPECT_EQ(sandbox.requestsTo("/click/02-canvas-text").size(), 2u) << log;
}
