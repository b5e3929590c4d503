/*
 * Command-line previewer that renders an ad's flex markup JSON into PNG frames at chosen times.
 * run parses the arguments, reads and unwraps the markup, then takes one of two paths. Without
 * --assets it builds plain views with placeholder colours through addViews and snapshots them at
 * each time. With --assets it loads the full flex ad with images from the folder, puts it in a
 * window, advances the main run loop and can simulate one tap. Both paths install a manual clock
 * as the shared clock for the run and set it back to null afterwards; the exit status is 0 on
 * success, 2 for bad arguments and 1 otherwise.
 */
#include "FlexPreview.h"

#include "ads/core/AdwickController.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/flex/AdwickFlexAdDictionaryParsing.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "ads/flex/AdwickFlexAnimationBuilder.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Label.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <ostream>

using Parsing = AdwickFlexAdDictionaryParsing;
using platform::Color;
using platform::Error;
using platform::Value;
using platform::View;

namespace {

// Error codes within FlexPreview::errorDomain; run turns a failed argument parse into exit status
// 2 and the other failures into 1.
constexpr int UsageError = -1;
constexpr int MarkupError = -2;
constexpr int OutputError = -3;
// Pages nest views; a file nesting them deeper than this is not a banner.
constexpr int MaximumDepth = 16;

// Placeholders for what the plain views cannot draw, so every element shows.
Color placeholderColor(std::string_view kind, const Value& element)
{
    // A background takes its "bc" colour when that parses, else a fixed blue-grey; images get mid
    // grey and every other kind is clear. addViews passes the result as the fallback for "bgc".
    if (kind == "bg")
        return Parsing::colorWithValue(element.find("bc"), std::nullopt).value_or(Color(0.443f, 0.514f, 0.631f, 1));
    if (kind == "i")
        return Color::fromWhite(0.6f);
    return Color::clear();
}

// Labels show their text with the markup's font, size and colour (the host's
// text colours are white by default).
std::shared_ptr<View> label(const platform::Rect& frame, const Value& element)
{
    auto label = platform::Label::create(frame);
    if (const Value* text = element.find("x"); text && text->isString())
        label->setText(text->string());
    float size = Parsing::floatWithValue(element.find("fs"), platform::Font::systemFontSize);
    // The size defaults to the system size, and a named font that cannot be found also falls back
    // to the system font at that size.
    std::shared_ptr<platform::Font> font;
    if (const Value* name = element.find("fn"); name && name->isString())
        font = platform::Font::withName(name->asString(), size);
    label->setFont(font ? font : platform::Font::systemFont(size));
    label->setTextColor(Parsing::colorWithValue(element.find("fco"), Color::white()).value_or(Color::white()));
    label->setAdjustsFontSizeToFitWidth(Parsing::boolWithValue(element.find("afstfw"), true));
    label->setMinimumFontSize(Parsing::floatWithValue(element.find("mfs"), 8));
    // The line count is clamped: "nol" 500 gives 100, −3 gives 0, and a missing value gives 1.
    label->setNumberOfLines(std::clamp(Parsing::integerWithValue(element.find("nol"), 1), 0, 100));
    return label;
}

void addViews(View& parent, const Value& list, int depth)
{
    // Calls at depth 0 to 16 add views; the contents of a page found at depth 16 arrive here at 17
    // and are dropped.
    if (!list.isArray() || depth > MaximumDepth)
        return;
    for (const Value& element : list.elements()) {
        const Value* kind = element.isDictionary() ? element.find("t") : nullptr;
        if (!kind || !kind->isString())
            continue;
        std::string_view k = kind->asString();
        // Only these kinds are drawn; any other kind is skipped along with whatever it contains,
        // and only "p" gets children.
        if (k != "l" && k != "i" && k != "bg" && k != "p" && k != "P")
            continue;
        // A missing or unusable frame gives the default {} rect, so the view is still added.
        platform::Rect frame = Parsing::rectWithValue(element.find("f"), {});
        auto view = k == "l" ? label(frame, element) : View::create(frame);
        view->setBackgroundColor(Parsing::colorWithValue(element.find("bgc"), placeholderColor(k, element)));
        if (k == "p") {
            // The page on show at first; the others are off to the side.
            view->setClipsToBounds(true);
            const Value* pages = element.find("p");
            int32_t initial = Parsing::integerWithValue(element.find("ip"), 0);
            // Only the initial page is built: with three pages, "ip" 2 shows the third, while 3 or
            // −1 shows none, and that page's own "v" list must be present.
            if (pages && pages->isArray() && initial >= 0 && size_t(initial) < pages->size()) {
                const Value& page = pages->at(size_t(initial));
                if (const Value* content = page.isDictionary() ? page.find("v") : nullptr)
                    addViews(*view, *content, depth + 1);
            }
        }
        if (const Value* animations = element.find("a"); animations && animations->isArray()) {
            if (auto group = AdwickFlexAnimationBuilder::animationGroupFromArray(*animations, element.find("ag")))
                view->layer().addAnimation(group, "flex");
        }
        parent.addSubview(view);
    }
}

// Plain or exponent notation ("1e3"), with a point whatever the locale.
std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    // from_chars takes no leading "+" or spaces and no locale decimal comma. Trailing text such as
    // "2s" is rejected, as are infinities and NaN, while "1e3" gives 1000.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Error usageError(const std::string& message) { return Error(FlexPreview::errorDomain, UsageError, message); }

// The file layer's messages already say what failed and on which path.
std::string fileError(const Error& error, const std::string& what, const std::string& path)
{
    return error.message().value_or(what + " " + path);
}

}  // namespace

std::string FlexPreview::usage()
{
    return "usage: tarnwick-flex-preview MARKUP.json --at SECONDS[,SECONDS...] --out FRAME.png [--size WxH] [--scale N]\n"
           "       [--assets FOLDER [--tap X,Y [--tap-at SECONDS]]]   (several times: \"{t}\" in FRAME.png)\n"
           "       tarnwick-flex-preview --help";
}

platform::ErrorOr<FlexPreview::Options> FlexPreview::parseArguments(std::span<const std::string> arguments)
{
    Options options;
    // --help anywhere wins before any other argument is checked, so "x --bogus --help" prints the
    // usage text with status 0.
    if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        arguments.end()) {
        options.help = true;
        return options;
    }
    bool haveAt = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool isOption = argument.starts_with("--");
        // Every "--" argument, known or not, needs a following word, which the branches below
        // consume with ++i. An unknown option last on the line therefore reports "needs a value"
        // rather than "unknown option".
        if (isOption && i + 1 >= arguments.size())
            return usageError(argument + " needs a value");
        if (argument == "--at") {
            std::string_view list = arguments[++i];
            while (true) {
                size_t comma = list.find(',');
                auto at = parseNumber(list.substr(0, comma));
                // Each comma-separated piece must parse on its own, so an empty piece ("1,,2" or a
                // trailing comma) fails. The count check runs before the push, so the 101st time
                // is refused.
                if (!at || *at < 0 || *at > AdwickFlexAnimationBuilder::MaximumSeconds || options.times.size() >= 100)
                    return usageError("--at takes up to 100 times of 0 to 86400 seconds, not \"" + arguments[i] + "\"");
                options.times.push_back(*at);
                if (comma == std::string_view::npos)
                    break;
                list.remove_prefix(comma + 1);
            }
            // A repeated --at appends to the same list, and at stays the first time ever given:
            // "--at 0,2 --at 3" gives times 0, 2, 3 and at 0.
            options.at = options.times.front();
            haveAt = true;
        } else if (argument == "--assets") {
            options.assetsPath = arguments[++i];
        } else if (argument == "--tap") {
            const std::string& text = arguments[++i];
            size_t comma = text.find(',');
            auto x = parseNumber(std::string_view(text).substr(0, comma));
            auto y = comma == std::string::npos ? std::nullopt : parseNumber(std::string_view(text).substr(comma + 1));
            // "10" alone has no y and fails; "10,20" gives the point (10, 20).
            if (!x || !y || std::fabs(*x) > 4096 || std::fabs(*y) > 4096)
                return usageError("--tap takes X,Y in points, not \"" + text + "\"");
            options.tap = platform::Point(float(*x), float(*y));
        } else if (argument == "--tap-at") {
            auto at = parseNumber(arguments[++i]);
            if (!at || *at < 0 || *at > AdwickFlexAnimationBuilder::MaximumSeconds)
                return usageError("--tap-at takes seconds from 0 to 86400, not \"" + arguments[i] + "\"");
            options.tapAt = *at;
        } else if (argument == "--out") {
            options.outputPath = arguments[++i];
        } else if (argument == "--size") {
            const std::string& text = arguments[++i];
            // Only a lower-case "x" separates the two numbers: "320x50" works, "320X50" fails.
            size_t cross = text.find('x');
            auto width = parseNumber(std::string_view(text).substr(0, cross));
            auto height = cross == std::string::npos ? std::nullopt : parseNumber(std::string_view(text).substr(cross + 1));
            if (!width || !height || *width < 1 || *height < 1 || *width > 2048 || *height > 2048)
                return usageError("--size takes WIDTHxHEIGHT in points, 1 to 2048 each, not \"" + text + "\"");
            options.size = platform::Size(float(*width), float(*height));
        } else if (argument == "--scale") {
            auto scale = parseNumber(arguments[++i]);
            if (!scale || *scale < 1 || *scale > 4)
                return usageError("--scale takes 1 to 4, not \"" + arguments[i] + "\"");
            options.scale = float(*scale);
        } else if (isOption) {
            return usageError("unknown option " + argument);
        } else if (options.markupPath.empty()) {
            options.markupPath = argument;
        } else {
            return usageError("one markup file only");
        }
    }
    // Rules that span options are checked only after the whole line is read, so options may come
    // in any order.
    if (options.markupPath.empty() || options.outputPath.empty() || !haveAt)
        return usageError("a markup file, --at and --out are needed");
    // A single path would be overwritten by each frame, so several times need the "{t}"
    // placeholder that framePath fills in.
    if (options.times.size() > 1 && options.outputPath.find("{t}") == std::string::npos)
        return usageError("several times need \"{t}\" in the --out path");
    if (options.tapAt && !options.tap)
        return usageError("--tap-at needs --tap X,Y");
    if (options.tap && options.assetsPath.empty())
        return usageError("--tap needs the whole ad: give --assets");
    return options;
}

platform::ErrorOr<Value> FlexPreview::markupFromJSON(std::string_view text)
{
    Error error;
    auto document = JSONDeserializer::deserializer().deserializeAsDictionary(text, &error);
    if (!document)
        return Error(errorDomain, MarkupError, "not a JSON dictionary: " + error.message().value_or("empty"));
    // Accepts either a whole ad response holding "markup" or the markup dictionary itself.
    if (const Value* markup = document->find("markup")) {
        if (!markup->isDictionary())
            return Error(errorDomain, MarkupError, "the ad's \"markup\" is not a dictionary");
        return *markup;
    }
    return *document;
}

std::shared_ptr<View> FlexPreview::buildViews(const Value& markup, platform::Size size)
{
    // The root has the banner size, a white background and clipping, so views outside the frame do
    // not show.
    auto root = View::create(platform::Rect({0, 0}, size));
    root->setBackgroundColor(Color::white());
    root->setClipsToBounds(true);
    if (const Value* views = markup.find("v"))
        addViews(*root, *views, 0);
    return root;
}

int FlexPreview::run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)
{
    auto options = parseArguments(arguments);
    if (!options) {
        err << options.error().message().value_or("") << "\n" << usage() << "\n";
        return 2;
    }
    if (options->help) {
        out << usage() << "\n";
        return 0;
    }
    auto text = platform::FileManager::readFile(options->markupPath, 16u * 1024 * 1024);
    if (!text) {
        err << fileError(text.error(), "cannot read", options->markupPath) << "\n";
        return 1;
    }
    auto markup = markupFromJSON(*text);
    if (!markup) {
        err << options->markupPath << ": " << markup.error().message().value_or("") << "\n";
        return 1;
    }

    if (!options->assetsPath.empty())
        return runFlexAd(*options, *markup, out, err);

    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    auto root = buildViews(*markup, options->size);
    // Nothing here advances the clock; each snapshot is handed its own time, start + at, so the
    // times need no sorting and are drawn in the order given.
    double start = clock->now();
    int status = 0;
    for (double at : options->times) {
        auto image = platform::Compositor::snapshot(*root, options->scale, start + at);
        status = writeFrame(image.get(), framePath(options->outputPath, at), at, out, err);
        // The first failed frame stops the run; frames already written stay on disk.
        if (status)
            break;
    }
    platform::Clock::setShared(nullptr);
    return status;
}

int FlexPreview::writeFrame(const platform::Image* image, const std::string& path, double at, std::ostream& out,
                            std::ostream& err)
{
    // A null image becomes an OutputError, so the caller gets status 1 just as for any encoding
    // failure.
    auto png = image ? image->encodePNG() : platform::ErrorOr<std::vector<uint8_t>>(Error(errorDomain, OutputError, "nothing was drawn"));
    if (!png) {
        err << "cannot encode the frame: " << png.error().message().value_or("") << "\n";
        return 1;
    }
    if (auto written = platform::FileManager::writeAtomically(path, *png); !written) {
        err << fileError(written.error(), "cannot write", path) << "\n";
        return 1;
    }
    out << "wrote " << path << " (" << image->pixelWidth() << "x" << image->pixelHeight() << " pixels) at " << at << " s\n";
    return 0;
}

std::string FlexPreview::framePath(const std::string& pattern, double time)
{
    // Only the first "{t}" is replaced, with two decimals: "f-{t}.png" at 1.5 gives "f-1.50.png".
    // A pattern without the placeholder is used as is.
    size_t mark = pattern.find("{t}");
    if (mark == std::string::npos)
        return pattern;
    char seconds[32];
    auto [end, error] = std::to_chars(seconds, seconds + sizeof seconds, time, std::chars_format::fixed, 2);
    // Times from parseArguments are at most 86400, which is eight characters with two decimals and
    // fits well within the 32-byte buffer.
    std::string text = error == std::errc() ? std::string(seconds, end) : std::string("0");
    return pattern.substr(0, mark) + text + pattern.substr(mark + 3);
}

std::map<std::string, std::string> FlexPreview::assetsFromFolder(const Value& markup, const std::string& folder)
{
    std::map<std::string, std::string> assets;
    const Value* table = markup.find("$");
    if (!table || !table->isDictionary())
        return assets;
    for (const auto& entry : table->entries()) {
        const Value* url = entry.value.isDictionary() ? entry.value.find("u") : nullptr;
        if (!url || !url->isString())
            continue;
        std::string address = url->string();
        // The query and fragment are cut before the last path segment is taken: "a/b/icon.png?v=3"
        // gives "icon.png". With no "/", find_last_of gives npos, and npos + 1 wraps to 0, which
        // keeps the whole string.
        address = address.substr(0, address.find_first_of("?#"));
        std::string file = address.substr(address.find_last_of('/') + 1);
        std::string name = entry.key.string();
        // Names come from the file: nothing in them may leave the folder.
        for (const std::string& candidate : {file, name + ".png"}) {
            if (candidate.empty() || candidate.find('/') != std::string::npos || candidate == "." || candidate == "..")
                continue;
            if (auto bytes = platform::FileManager::readFile(folder + "/" + candidate, AdwickFlexAd::maximumAssetBytes)) {
                assets.emplace(name, std::move(*bytes));
                break;
            }
        }
    }
    return assets;
}

namespace {

// Records what the ad reports while it loads; runFlexAd reads it right after createWithAssets
// returns.
struct PreviewOutcome : AdwickFlexAdDelegate {
    void flexAdDidLoad(AdwickFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(AdwickFlexAd&, const Error& e) override { error = e; }
    bool loaded = false;
    std::optional<Error> error;
};

}  // namespace

int FlexPreview::runFlexAd(const Options& options, const Value& markup, std::ostream& out, std::ostream& err)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    // Declared before the window guard, so it is destroyed after it. On every return the window is
    // hidden first, then pending main-loop work runs and the shared clock is cleared.
    struct ClockReset {
        ~ClockReset()
        {
            platform::RunLoop::main().runUntilIdle();
            platform::Clock::setShared(nullptr);
        }
    } reset;

    auto outcome = std::make_shared<PreviewOutcome>();
    platform::Rect banner({0, 0}, options.size);
    auto flexAd = AdwickFlexAd::createWithAssets(markup, assetsFromFolder(markup, options.assetsPath), outcome, {}, banner);
    // Only a load reported before createWithAssets returns counts; if neither callback has run,
    // the message says "no answer".
    if (!outcome->loaded) {
        err << options.markupPath << ": the flex ad does not build: "
            << (outcome->error ? outcome->error->description() : std::string("no answer")) << "\n";
        return 1;
    }
    auto container = flexAd->containerView();
    auto window = platform::Window::create(banner);
    window->addSubview(container);
    window->makeKeyAndVisible();
    // However the run ends, its window leaves the screen.
    struct WindowHider {
        std::shared_ptr<platform::Window> window;
        ~WindowHider() { window->setHidden(true); }
    } hider {window};
    // A controller takes the click as the app's would; the ad view's click
    // animation starting is the sign that it did.
    auto controller = AdwickController::create();
    container->setController(controller);

    double start = clock->now();
    // Runs the main loop only forward, for the gap between the clock's elapsed time and the
    // target; a target already passed does nothing.
    auto moveTo = [&](double at) {
        double now = clock->now() - start;
        if (at > now)
            platform::RunLoop::main().runFor(at - now);
    };
    std::optional<double> tapAt;
    // Without --tap-at the tap comes at the last time listed on the command line, which is not
    // necessarily the largest.
    if (options.tap)
        tapAt = options.tapAt.value_or(options.times.back());
    bool tapped = false;
    // Taps at most once, and only when upTo has reached the tap time; it moves the clock to the
    // tap time before touching.
    auto tapIfDue = [&](double upTo) {
        if (!tapAt || tapped || *tapAt > upTo)
            return;
        tapped = true;
        moveTo(*tapAt);
        auto& application = platform::Application::shared();
        application.handleTouch(platform::TouchPhase::Began, *options.tap);
        application.handleTouch(platform::TouchPhase::Ended, *options.tap);
        // The code reads the container turning off user interaction after the tap as the ad having
        // counted the click.
        bool counted = !container->isUserInteractionEnabled();
        out << "tap at " << options.tap->x << "," << options.tap->y << " (" << *tapAt << " s): "
            << (counted ? "click data " : "not counted by the ad (outside the touchable area or too early); histories so far ")
            << JSONSerializer::serializer().serializeObject(container->clickData()) << "\n";
    };

    // The first drawing starts the animations, at time 0.
    platform::Compositor::snapshot(*window, options.scale, start);
    std::vector<double> times = options.times;
    // The times are sorted because the run loop and clock only go forward. The tap is checked
    // before each move, so a frame at or after the tap time shows its effect: with times 0, 1, 2
    // and a tap at 1.5, the tap happens on the way to 2.
    std::sort(times.begin(), times.end());
    for (double at : times) {
        tapIfDue(at);
        moveTo(at);
        auto image = platform::Compositor::snapshot(*window, options.scale, start + at);
        // A failed frame returns at once; the guards above still hide the window and reset the
        // clock.
        if (int status = writeFrame(image.get(), framePath(options.outputPath, at), at, out, err))
            return status;
    }
    // A tap later than every frame still happens and is reported, though no frame shows it.
    tapIfDue(std::numeric_limits<double>::infinity());
    return 0;
}
