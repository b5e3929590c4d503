/*
 * Exercises FlexPreview two ways: through the library calls (markupFromJSON, buildViews, then
 * Compositor::snapshot at chosen clock times) and through run, the command entry that takes an
 * argument list and two output streams and returns an exit status. Frames are checked against a
 * sampled pixel and against stored reference images. The command cases fix which stream gets the
 * text: status 0 for a written frame or help, 2 for bad arguments, 1 for failures reading,
 * building or writing. The last test drives the sandbox flex ad from its asset directory, with two
 * frame times and a scripted tap whose click data is printed.
 */
#include "FlexPreview.h"

#include "platform/ui/Compositor.h"

#include "ManualClockScope.h"
#include "ReferenceImages.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;

namespace {

// A red square fading in over a second, and a blue one moving right, then
// down, through three keyframes over the same second.
constexpr const char* fadeAndMove = R"({
  "markup": {
    "v": [
      {"t": "P", "f": [8, 8, 32, 32], "bgc": [0.9, 0.1, 0.1, 1],
       "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 1}]},
      {"t": "P", "f": [48, 4, 16, 16], "bgc": [0.1, 0.2, 0.9, 1],
       "a": [{"t": "K", "kp": "position", "vt": "P", "vs": [[56, 12], [136, 12], [136, 36]], "kt": [0, 0.5, 1], "d": 1}]}
    ]
  }
})";

}  // namespace

TEST(FlexPreviewTest, FramesOfAFadeAndAKeyframeMove)
{
    // The manual clock makes frame times exact: each snapshot is taken at start plus an offset,
    // not at whatever time the test happens to reach.
    testing_support::ManualClockScope clockScope;
    auto markup = FlexPreview::markupFromJSON(fadeAndMove);
    ASSERT_TRUE(markup);
    auto root = FlexPreview::buildViews(*markup, Size(160, 48));
    // Snapshot times are absolute clock readings, so the animation offset is added to this start.
    double start = clockScope.clock().now();
    for (const auto& [at, name] : {std::pair(0.25, "fade-move-0.25"), std::pair(0.5, "fade-move-0.50"), std::pair(0.75, "fade-move-0.75")}) {
        // Scale 1 makes pixel coordinates equal point coordinates, so (24, 24) lies inside the red
        // square's frame [8, 8, 32, 32].
        auto frame = Compositor::snapshot(*root, 1, start + at);
        ASSERT_TRUE(frame);
        // The fade's red square: a quarter, half, three quarters opaque over white.
        EXPECT_NEAR(frame->pixelAt(24, 24).green, 1 - at * 0.9, 0.02) << at;
        EXPECT_TRUE(testing_support::matchesReference(*frame, "tests/flex/reference", name, 2)) << at;
    }
}

TEST(FlexPreviewTest, CommandWritesTheFrameAndRejectsBadArguments)
{
    testing_support::TemporaryDirectory directory;
    std::string markupPath = directory.path() + "/ad.json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before run reads it.
    std::ofstream(markupPath) << fadeAndMove;
    std::string framePath = directory.path() + "/frame.png";

    std::ostringstream out, err;
    // The first positional argument is the markup file. The size and scale match the library test
    // above, so the same pixel can be checked.
    std::vector<std::string> arguments {markupPath, "--at", "0.5", "--out", framePath, "--size", "160x48", "--scale", "1"};
    ASSERT_EQ(FlexPreview::run(arguments, out, err), 0) << err.str();
    auto written = Image::fromFile(framePath);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)->pixelWidth(), 160);
    EXPECT_EQ((*written)->pixelHeight(), 48);
    // This is the same 0.55 green as the 0.5 s frame of the first test.
    EXPECT_NEAR((*written)->pixelAt(24, 24).green, 0.55, 0.02);
    // run must leave the shared clock as it found it, not in manual mode.
    EXPECT_EQ(Clock::shared().isManual(), false);

    // What the command answers, where: the usage on standard output for
    // --help, else the complaint, saying each part once.
    struct Case {
        // The whole argument list passed to run.
        std::vector<std::string> arguments;
        // The exit status run is expected to return.
        int status;
        // The text that must appear on the stream chosen by status.
        std::string says;
    } cases[] = {
        {{"--help"}, 0, "usage: tarnwick-flex-preview"},
        {{markupPath, "--at", "0.5", "--help"}, 0, "usage: tarnwick-flex-preview"},
        {{markupPath, "--at", "1e3", "--out", framePath}, 0, "at 1000 s"},
        {{markupPath, "--at", "0,2.5E-1", "--out", directory.path() + "/f-{t}.png"}, 0, "at 0.25 s"},
        {{markupPath, "--out", framePath}, 2, "--at and --out are needed"},
        {{markupPath, "--at", "soon", "--out", framePath}, 2, "not \"soon\""},
        {{markupPath, "--at", "-1", "--out", framePath}, 2, "0 to 86400"},
        {{markupPath, "--at", "1e9", "--out", framePath}, 2, "0 to 86400"},
        {{markupPath, "--at", "0x10", "--out", framePath}, 2, "0 to 86400"},
        {{markupPath, "--at", "0.5", "--out"}, 2, "--out needs a value"},
        {{markupPath, "--at", "0.5", "--out", framePath, "--size", "0x48"}, 2, "--size"},
        {{markupPath, "--at", "0.5", "--out", framePath, "--frobnicate", "1"}, 2, "unknown option --frobnicate"},
        {{markupPath, "--at", "0.5", "--out", framePath, "--tap-at", "1"}, 2, "--tap-at needs --tap"},
        {{directory.path() + "/missing.json", "--at", "0.5", "--out", framePath}, 1, "cannot read " + directory.path() + "/missing.json: "},
        {{markupPath, "--at", "0.5", "--out", directory.path() + "/no/such/dir/frame.png"}, 1, "cannot write "},
    };
    // --help wins even after otherwise valid arguments. "1e3" is read as 1000, which lies in
    // range. "0,2.5E-1" is a comma-separated list whose second time is 0.25, written through the
    // {t} placeholder. -1, 1e9 and 0x10 all get the same range complaint.
    for (const auto& c : cases) {
        // Each case is traced by its last argument, which differs from case to case.
        SCOPED_TRACE(c.arguments.back());
        std::ostringstream said, complaint;
        EXPECT_EQ(FlexPreview::run(c.arguments, said, complaint), c.status) << complaint.str();
        // A success is looked for on standard output, a failure on the complaint stream.
        const std::string answer = c.status == 0 ? said.str() : complaint.str();
        size_t at = answer.find(c.says);
        EXPECT_NE(at, std::string::npos) << answer;
        if (c.status == 1) {
            // The first 12 characters must not recur after the match. For "cannot read …" they are
            // "cannot read ", so the prefix appears once and is not repeated by a nested error.
            EXPECT_EQ(answer.find(c.says.substr(0, 12), at + 1), std::string::npos) << answer;  // the prefix once
        }
        if (c.status != 0) {
            // A failing run prints nothing on standard output.
            EXPECT_TRUE(said.str().empty()) << said.str();
        }
    }

    std::string notMarkup = directory.path() + "/list.json";
    // The file is valid JSON, but "markup" holds a list rather than the object the command needs.
    // The run fails with status 1 and the complaint names "markup".
    std::ofstream(notMarkup) << R"({"markup": [1, 2]})";
    std::ostringstream quiet, complaint;
    EXPECT_EQ(FlexPreview::run(std::vector<std::string> {notMarkup, "--at", "0", "--out", framePath}, quiet, complaint), 1);
    EXPECT_NE(complaint.str().find("markup"), std::string::npos);
}

// The whole sandbox flex ad from its assets: frames at two times and a tap
// on its button, whose click data names the container's and the button's
// touches and the pages' (empty) scroll history.
TEST(FlexPreviewTest, WholeFlexAdFramesAndAScriptedTap)
{
    testing_support::TemporaryDirectory directory;
    // The source tree root from TW_SOURCE_DIR locates the sandbox ad and its assets.
    std::string source = TW_SOURCE_DIR;
    // The two times 0.2 and 1.5 fill {t}, giving the files f-0.20.png and f-1.50.png read below.
    // The tap lands on 298,24 at time 1, after the ignore period.
    std::vector<std::string> arguments {source + "/sandbox/data/ads/09-url-flex.json", "--assets",
        source + "/sandbox/data/static/iphone/flex", "--at", "0.2,1.5", "--out", directory.path() + "/f-{t}.png",
        "--tap", "298,24", "--tap-at", "1"};
    std::ostringstream out, err;
    ASSERT_EQ(FlexPreview::run(arguments, out, err), 0) << err.str();
    for (const char* name : {"/f-0.20.png", "/f-1.50.png"}) {
        auto frame = Image::fromFile(directory.path() + name);
        ASSERT_TRUE(frame) << name;
        // Both frames must be written at 640 pixels wide.
        EXPECT_EQ((*frame)->pixelWidth(), 640);
    }
    // The container lists two touches at 298,24. The button's first touch appears at 12,12 rather
    // than at the container's point.
    EXPECT_NE(out.str().find(R"(click data {"interactions":{"container":{"touches":["0,298,24,1.000000","1,298,24,1.000000"]},"pages":[],"button":{"touches":["0,12,12,1.000000")"),
              std::string::npos) << out.str();

    // Too early for the ad (its ignore period is 0.5 s): not counted.
    arguments = {source + "/sandbox/data/ads/09-url-flex.json", "--assets", source + "/sandbox/data/static/iphone/flex",
        "--at", "0.3", "--out", directory.path() + "/early.png", "--tap", "298,24"};
    // The tap here comes at 0.3 s, inside the 0.5 s ignore period; the run still succeeds and
    // reports the tap as not counted.
    std::ostringstream early, earlyErr;
    ASSERT_EQ(FlexPreview::run(arguments, early, earlyErr), 0) << earlyErr.str();
    EXPECT_NE(early.str().find("not counted"), std::string::npos) << early.str();

    struct Case {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        // Several times need a place for the time in the name; a tap needs the whole ad.
        {{arguments[0], "--at", "0.2,0.4", "--out", directory.path() + "/same.png"}, 2},
        {{arguments[0], "--at", "0.2", "--out", directory.path() + "/x.png", "--tap", "1,1"}, 2},
        {{arguments[0], "--assets", directory.path(), "--at", "0.2", "--out", directory.path() + "/x.png", "--tap", "1"}, 2},
        // No asset files there: the ad does not build.
        {{arguments[0], "--assets", directory.path(), "--at", "0.2", "--out", directory.path() + "/x.png"}, 1},
    };
    for (const auto& c : cases) {
        std::ostringstream quiet, complaint;
        EXPECT_EQ(FlexPreview::run(c.arguments, quiet, complaint), c.status) << c.arguments.back();
        // Every rejected or failed run explains itself on the complaint stream.
        EXPECT_FALSE(complaint.str().empty());
    }
}
