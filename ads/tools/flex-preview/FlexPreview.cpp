#include "FlexPreview.h"

#include "ads/flex/AdwickFlexAdDictionaryParsing.h"
#include "ads/flex/AdwickFlexAnimationBuilder.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/controls/Label.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

using Parsing = AdwickFlexAdDictionaryParsing;
using platform::Color;
using platform::Error;
using platform::Value;
using platform::View;

namespace {

constexpr int UsageError = -1;
constexpr int MarkupError = -2;
constexpr int OutputError = -3;
// Pages nest views; a file nesting them deeper than this is not a banner.
constexpr int MaximumDepth = 16;

// Placeholders for what the plain views cannot draw, so every element shows.
Color placeholderColor(std::string_view kind, const Value& element)
{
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
    std::shared_ptr<platform::Font> font;
    if (const Value* name = element.find("fn"); name && name->isString())
        font = platform::Font::withName(name->asString(), size);
    label->setFont(font ? font : platform::Font::systemFont(size));
    label->setTextColor(Parsing::colorWithValue(element.find("fco"), Color::white()).value_or(Color::white()));
    label->setAdjustsFontSizeToFitWidth(Parsing::boolWithValue(element.find("afstfw"), true));
    label->setMinimumFontSize(Parsing::floatWithValue(element.find("mfs"), 8));
    label->setNumberOfLines(std::clamp(Parsing::integerWithValue(element.find("nol"), 1), 0, 100));
    return label;
}

void addViews(View& parent, const Value& list, int depth)
{
    if (!list.isArray() || depth > MaximumDepth)
        return;
    for (const Value& element : list.elements()) {
        const Value* kind = element.isDictionary() ? element.find("t") : nullptr;
        if (!kind || !kind->isString())
            continue;
        std::string_view k = kind->asString();
        if (k != "l" && k != "i" && k != "bg" && k != "p" && k != "P")
            continue;
        platform::Rect frame = Parsing::rectWithValue(element.find("f"), {});
        auto view = k == "l" ? label(frame, element) : View::create(frame);
        view->setBackgroundColor(Parsing::colorWithValue(element.find("bgc"), placeholderColor(k, element)));
        if (k == "p") {
            // The page on show at first; the others are off to the side.
            view->setClipsToBounds(true);
            const Value* pages = element.find("p");
            int32_t initial = Parsing::integerWithValue(element.find("ip"), 0);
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

std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Error usageError(const std::string& message) { return Error(FlexPreview::errorDomain, UsageError, message); }

}  // namespace

std::string FlexPreview::usage()
{
    return "usage: tarnwick-flex-preview MARKUP.json --at SECONDS --out FRAME.png [--size WxH] [--scale N]";
}

platform::ErrorOr<FlexPreview::Options> FlexPreview::parseArguments(std::span<const std::string> arguments)
{
    Options options;
    bool haveAt = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool isOption = argument.starts_with("--");
        if (isOption && i + 1 >= arguments.size())
            return usageError(argument + " needs a value");
        if (argument == "--at") {
            auto at = parseNumber(arguments[++i]);
            if (!at || *at < 0 || *at > AdwickFlexAnimationBuilder::MaximumSeconds)
                return usageError("--at takes seconds from 0 to 86400, not \"" + arguments[i] + "\"");
            options.at = *at;
            haveAt = true;
        } else if (argument == "--out") {
            options.outputPath = arguments[++i];
        } else if (argument == "--size") {
            const std::string& text = arguments[++i];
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
    if (options.markupPath.empty() || options.outputPath.empty() || !haveAt)
        return usageError("a markup file, --at and --out are needed");
    return options;
}

platform::ErrorOr<Value> FlexPreview::markupFromJSON(std::string_view text)
{
    Error error;
    auto document = JSONDeserializer::deserializer().deserializeAsDictionary(text, &error);
    if (!document)
        return Error(errorDomain, MarkupError, "not a JSON dictionary: " + error.message().value_or("empty"));
    if (const Value* markup = document->find("markup")) {
        if (!markup->isDictionary())
            return Error(errorDomain, MarkupError, "the ad's \"markup\" is not a dictionary");
        return *markup;
    }
    return *document;
}

std::shared_ptr<View> FlexPreview::buildViews(const Value& markup, platform::Size size)
{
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
    auto text = platform::FileManager::readFile(options->markupPath, 16u * 1024 * 1024);
    if (!text) {
        err << "cannot read " << options->markupPath << ": " << text.error().message().value_or("") << "\n";
        return 1;
    }
    auto markup = markupFromJSON(*text);
    if (!markup) {
        err << options->markupPath << ": " << markup.error().message().value_or("") << "\n";
        return 1;
    }

    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    auto root = buildViews(*markup, options->size);
    clock->advance(options->at);
    auto image = platform::Compositor::snapshot(*root, options->scale, clock->now());
    auto png = image ? image->encodePNG() : platform::ErrorOr<std::vector<uint8_t>>(Error(errorDomain, OutputError, "nothing was drawn"));
    platform::Clock::setShared(nullptr);
    if (!png) {
        err << "cannot encode the frame: " << png.error().message().value_or("") << "\n";
        return 1;
    }
    if (auto written = platform::FileManager::writeAtomically(options->outputPath, *png); !written) {
        err << "cannot write " << options->outputPath << ": " << written.error().message().value_or("") << "\n";
        return 1;
    }
    out << "wrote " << options->outputPath << " (" << image->pixelWidth() << "x" << image->pixelHeight() << " pixels) at "
        << options->at << " s\n";
    return 0;
}
