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
    testing_support::ManualClockScope clockScope;
    auto markup = FlexPreview::markupFromJSON(fadeAndMove);
    ASSERT_TRUE(markup);
    auto root = FlexPreview::buildViews(*markup, Size(160, 48));
    double start = clockScope.clock().now();
    for (const auto& [at, name] : {std::pair(0.25, "fade-move-0.25"), std::pair(0.5, "fade-move-0.50"), std::pair(0.75, "fade-move-0.75")}) {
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
    std::ofstream(markupPath) << fadeAndMove;
    std::string framePath = directory.path() + "/frame.png";

    std::ostringstream out, err;
    std::vector<std::string> arguments {markupPath, "--at", "0.5", "--out", framePath, "--size", "160x48", "--scale", "1"};
    ASSERT_EQ(FlexPreview::run(arguments, out, err), 0) << err.str();
    auto written = Image::fromFile(framePath);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)->pixelWidth(), 160);
    EXPECT_EQ((*written)->pixelHeight(), 48);
    EXPECT_NEAR((*written)->pixelAt(24, 24).green, 0.55, 0.02);
    EXPECT_EQ(Clock::shared().isManual(), false);

    struct Case {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{markupPath, "--out", framePath}, 2},
        {{markupPath, "--at", "soon", "--out", framePath}, 2},
        {{markupPath, "--at", "-1", "--out", framePath}, 2},
        {{markupPath, "--at", "1e9", "--out", framePath}, 2},
        {{markupPath, "--at", "0.5", "--out"}, 2},
        {{markupPath, "--at", "0.5", "--out", framePath, "--size", "0x48"}, 2},
        {{markupPath, "--at", "0.5", "--out", framePath, "--frobnicate", "1"}, 2},
        {{directory.path() + "/missing.json", "--at", "0.5", "--out", framePath}, 1},
        {{markupPath, "--at", "0.5", "--out", directory.path() + "/no/such/dir/frame.png"}, 1},
    };
    for (const auto& c : cases) {
        std::ostringstream quiet, complaint;
        EXPECT_EQ(FlexPreview::run(c.arguments, quiet, complaint), c.status) << c.arguments[2];
        EXPECT_FALSE(complaint.str().empty());
    }

    std::string notMarkup = directory.path() + "/list.json";
    std::ofstream(notMarkup) << R"({"markup": [1, 2]})";
    std::ostringstream quiet, complaint;
    EXPECT_EQ(FlexPreview::run(std::vector<std::string> {notMarkup, "--at", "0", "--out", framePath}, quiet, complaint), 1);
    EXPECT_NE(complaint.str().find("markup"), std::string::npos);
}
