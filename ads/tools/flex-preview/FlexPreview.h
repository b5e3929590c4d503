#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/Value.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Size.h"
#include "platform/ui/View.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The markup writer's viewer: builds the views of flex markup as plain
// coloured views carrying their animation groups, and renders them at a
// chosen time on the manual clock, so animations can be checked frame by
// frame without the ad network.
class FlexPreview {
public:
    static constexpr const char* errorDomain = "FlexPreviewErrorDomain";

    struct Options {
        std::string markupPath;
        std::string outputPath;
        double at = 0;                   // seconds after the animations start
        std::vector<double> times;       // every --at, in order; "at" is the first
        platform::Size size {320, 48};   // the banner
        float scale = 2;
        // With a folder of assets the whole flex ad is built as the app builds it.
        std::string assetsPath;
        std::optional<platform::Point> tap;  // a scripted tap, in points of the banner
        std::optional<double> tapAt;         // when; the last frame's time by default
        bool help = false;                   // --help: print the usage and stop
    };

    // Command-line arguments without the program name.
    static platform::ErrorOr<Options> parseArguments(std::span<const std::string> arguments);
    static std::string usage();

    // The markup dictionary of JSON text holding either the markup itself or
    // a whole ad response with its "markup".
    static platform::ErrorOr<platform::Value> markupFromJSON(std::string_view text);

    // A root view of `size` holding the markup's views; each view's animation
    // group is added at the clock's present time.
    static std::shared_ptr<platform::View> buildViews(const platform::Value& markup, platform::Size size);

    // Runs the command: reads the markup, builds it on a manual clock, moves
    // the clock on by `at` and writes the frame as PNG. Returns the exit status.
    static int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

    // The asset bytes the markup's "$" names, read from a folder: each by the
    // last path component of its address, else by its name with ".png".
    static std::map<std::string, std::string> assetsFromFolder(const platform::Value& markup, const std::string& folder);
    // The frame's path for a time: "{t}" in the pattern becomes the seconds.
    static std::string framePath(const std::string& pattern, double time);

private:
    static int runFlexAd(const Options&, const platform::Value& markup, std::ostream& out, std::ostream& err);
    static int writeFrame(const platform::Image*, const std::string& path, double at, std::ostream& out, std::ostream& err);
};
