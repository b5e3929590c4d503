/*
 * Registers the platform's UI classes with an InterfaceRegistry, each with the properties an
 * interface file may set. Small converters turn JSON values into floats, booleans, strings, rects,
 * colours, fonts, images, masks and alignments, each failing with code -5 and a message. setter()
 * pairs one converter with one call on the object. Window and Control are added with View as Super
 * and Button with Control, giving the registry a cast to the base. Button and CustomButton share
 * one property set and differ only in the button type made.
 */
#include "shell/PlatformInterfaceClasses.h"

#include "platform/core/Bundle.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "shell/InterfaceRegistry.h"

#include <cstdlib>
#include <map>

namespace shell {

using namespace platform;

namespace {

// Code -5 matches InterfaceLoader::BadPropertyValue, the code under which the loader also rewraps
// setter errors.
Error valueError(const std::string& message) { return Error("InterfaceLoaderErrorDomain", -5, message); }

ErrorOr<float> number(const Value& value)
{
    if (!value.isNumber())
        return valueError("expected a number, got " + std::string(Value::kindName(value.kind())));
    // Doubles are narrowed to float.
    return static_cast<float>(value.asDouble());
}

ErrorOr<bool> boolean(const Value& value)
{
    if (!value.isBoolean())
        return valueError("expected true or false");
    return value.asBoolean();
}

ErrorOr<std::string> text(const Value& value)
{
    if (!value.isString())
        return valueError("expected a string");
    return value.string();
}

ErrorOr<Rect> rect(const Value& value)
{
    if (!value.isArray() || value.size() != 4)
        return valueError("expected [x, y, width, height]");
    float parts[4];
    for (size_t i = 0; i < 4; ++i) {
        auto part = number(value.at(i));
        if (part.isError())
            return part.error();
        parts[i] = part.value();
    }
    // Negative x or y is allowed; only width and height must be non-negative, as in [0, 20, 320,
    // 460].
    if (parts[2] < 0 || parts[3] < 0)
        return valueError("a frame's size cannot be negative");
    return Rect(parts[0], parts[1], parts[2], parts[3]);
}

ErrorOr<Color> color(const Value& value)
{
    if (value.isString()) {
        std::string hex = value.string();
        if (hex.size() != 7 || hex[0] != '#' || hex.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return valueError("expected a colour \"#rrggbb\"");
        // The digits were checked above, so strtoul reads all six; "#ff8000" gives 0xFF8000, so
        // red is 255/255 = 1, green 128/255 ≈ 0.502 and blue 0.
        unsigned long rgb = std::strtoul(hex.c_str() + 1, nullptr, 16);
        return Color(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1);
    }
    if (!value.isArray() || (value.size() != 3 && value.size() != 4))
        return valueError("expected a colour [r, g, b, a] or \"#rrggbb\"");
    // Alpha stays 1 when only three components are given.
    float parts[4] = { 0, 0, 0, 1 };
    for (size_t i = 0; i < value.size(); ++i) {
        auto part = number(value.at(i));
        if (part.isError())
            return part.error();
        if (part.value() < 0 || part.value() > 1)
            return valueError("colour components run from 0 to 1");
        parts[i] = part.value();
    }
    return Color(parts[0], parts[1], parts[2], parts[3]);
}

ErrorOr<std::shared_ptr<Font>> font(const Value& value)
{
    if (!value.isArray() || value.size() != 2 || !value.at(0).isString())
        return valueError("expected a font [name, size]");
    auto size = number(value.at(1));
    if (size.isError())
        return size.error();
    // "system" and "boldSystem" pick the system fonts, as in ["system", 17]; any other name goes
    // to Font::withName.
    std::string name = value.at(0).string();
    if (name == "system")
        return Font::systemFont(size.value());
    if (name == "boldSystem")
        return Font::boldSystemFont(size.value());
    return Font::withName(name, size.value());
}

// An image among the main bundle's resources, by file name ("about.png").
ErrorOr<std::shared_ptr<Image>> image(const Value& value)
{
    auto name = text(value);
    if (name.isError())
        return name.error();
    // The last dot splits the name, and a name without one is looked up as PNG: "about" gives
    // about.png, while "a.b.jpg" gives base a.b and type jpg.
    auto dot = name.value().rfind('.');
    std::string base = dot == std::string::npos ? name.value() : name.value().substr(0, dot);
    std::string type = dot == std::string::npos ? "png" : name.value().substr(dot + 1);
    auto path = Bundle::main().pathForResource(base, type);
    if (!path)
        return valueError("no image \"" + name.value() + "\" among the resources");
    auto loaded = Image::fromFile(*path, 2);
    if (loaded.isError())
        return valueError("image \"" + name.value() + "\": " + loaded.error().localizedDescription());
    return loaded.value();
}

ErrorOr<unsigned> autoresizingMask(const Value& value)
{
    static const std::map<std::string, unsigned, std::less<>> flags {
        { "flexibleLeftMargin", Autoresizing::FlexibleLeftMargin },
        { "flexibleWidth", Autoresizing::FlexibleWidth },
        { "flexibleRightMargin", Autoresizing::FlexibleRightMargin },
        { "flexibleTopMargin", Autoresizing::FlexibleTopMargin },
        { "flexibleHeight", Autoresizing::FlexibleHeight },
        { "flexibleBottomMargin", Autoresizing::FlexibleBottomMargin },
    };
    if (!value.isArray())
        return valueError("expected an array of autoresizing flags");
    // Flags combine by OR, and an empty array gives 0.
    unsigned mask = 0;
    for (const Value& flag : value.elements()) {
        auto it = flags.find(flag.asString());
        if (it == flags.end())
            return valueError("unknown autoresizing flag \"" + flag.string() + "\"");
        mask |= it->second;
    }
    return mask;
}

ErrorOr<TextAlignment> alignment(const Value& value)
{
    std::string_view name = value.asString();
    if (name == "left")
        return TextAlignment::Left;
    if (name == "center")
        return TextAlignment::Center;
    if (name == "right")
        return TextAlignment::Right;
    return valueError("expected \"left\", \"center\" or \"right\"");
}

// Adapts a converter and a setter into a property setter.
template<typename T, typename Convert, typename Apply>
auto setter(Convert convert, Apply apply)
{
    // The converter runs first, so the object is left untouched when the value is rejected.
    return [convert, apply](T& object, const Value& value) -> ErrorOrVoid {
        auto converted = convert(value);
        if (converted.isError())
            return converted.error();
        apply(object, converted.value());
        return {};
    };
}

// The event names an action wiring may give; the loader's default, touchUpInside, is among them.
const std::map<std::string, unsigned, std::less<>>& controlEvents()
{
    static const std::map<std::string, unsigned, std::less<>> events {
        { "touchDown", ControlEvent::TouchDown },
        { "touchDragInside", ControlEvent::TouchDragInside },
        { "touchDragOutside", ControlEvent::TouchDragOutside },
        { "touchUpInside", ControlEvent::TouchUpInside },
        { "touchUpOutside", ControlEvent::TouchUpOutside },
        { "touchCancel", ControlEvent::TouchCancel },
        { "valueChanged", ControlEvent::ValueChanged },
    };
    return events;
}

template<typename B>
void addButtonProperties(B builder)
{
    // Titles and colours set the normal state unless their property name says highlighted.
    builder.property("title", setter<Button>(text, [](Button& b, const std::string& t) { b.setTitle(t); }))
        .property("highlightedTitle", setter<Button>(text, [](Button& b, const std::string& t) { b.setTitle(t, ControlState::Highlighted); }))
        .property("titleColor", setter<Button>(color, [](Button& b, Color c) { b.setTitleColor(c); }))
        .property("highlightedTitleColor", setter<Button>(color, [](Button& b, Color c) { b.setTitleColor(c, ControlState::Highlighted); }))
        .property("font", setter<Button>(font, [](Button& b, const std::shared_ptr<Font>& f) { b.setFont(f); }))
        .property("image", setter<Button>(image, [](Button& b, const std::shared_ptr<Image>& i) { b.setImage(i); }))
        .property("backgroundImage", setter<Button>(image, [](Button& b, const std::shared_ptr<Image>& i) { b.setBackgroundImage(i); }));
}

}  // namespace

void registerPlatformInterfaceClasses(InterfaceRegistry& registry)
{
    registry.add<ApplicationDelegate>("ApplicationDelegate");

    // View gets the subview adder here, typed to View.
    registry.add<View>("View", [] { return View::create(); })
        .property("frame", setter<View>(rect, [](View& v, const Rect& r) { v.setFrame(r); }))
        .property("backgroundColor", setter<View>(color, [](View& v, Color c) { v.setBackgroundColor(c); }))
        .property("alpha", setter<View>(number, [](View& v, float a) { v.setAlpha(a); }))
        .property("hidden", setter<View>(boolean, [](View& v, bool h) { v.setHidden(h); }))
        .property("opaque", setter<View>(boolean, [](View& v, bool o) { v.setOpaque(o); }))
        .property("tag", setter<View>(number, [](View& v, float t) { v.setTag(static_cast<int>(t)); }))
        .property("userInteractionEnabled", setter<View>(boolean, [](View& v, bool e) { v.setUserInteractionEnabled(e); }))
        .property("clipsToBounds", setter<View>(boolean, [](View& v, bool c) { v.setClipsToBounds(c); }))
        .property("autoresizingMask", setter<View>(autoresizingMask, [](View& v, unsigned m) { v.setAutoresizingMask(m); }))
        .subviews<View>([](View& view, std::shared_ptr<View> subview) { view.addSubview(subview); });

    // A Window starts with the main screen's bounds as its frame.
    registry.add<Window, View>("Window", [] { return Window::create(Screen::mainScreen().bounds()); });

    registry.add<ViewController>("ViewController")
        .property("title", setter<ViewController>(text, [](ViewController& c, const std::string& t) { c.setTitle(t); }))
        .outlet<View>("view", [](ViewController& controller, std::shared_ptr<View> view) { controller.setView(std::move(view)); })
        .didConnect([](ViewController& controller) {
            if (controller.isViewLoaded())
                controller.viewDidLoad();
        });

    registry.add<Control, View>("Control", [] { return std::make_shared<Control>(); })
        .property("enabled", setter<Control>(boolean, [](Control& c, bool e) { c.setEnabled(e); }))
        .actionConnector([](Control& control, const std::string& event, std::function<void()> fire) -> ErrorOrVoid {
            auto it = controlEvents().find(event);
            if (it == controlEvents().end())
                return valueError("unknown control event \"" + event + "\"");
            control.addTarget(it->second, [fire = std::move(fire)](Control&) { fire(); });
            return {};
        });

    // Both names register the same C++ type; the type table keeps the first, Button, for type
    // names in messages.
    addButtonProperties(registry.add<Button, Control>("Button", [] { return Button::create(Button::Type::RoundedRect); }));
    addButtonProperties(registry.add<Button, Control>("CustomButton", [] { return Button::create(Button::Type::Custom); }));

    registry.add<ImageView, View>("ImageView", [] { return ImageView::create(); })
        .property("image", setter<ImageView>(image, [](ImageView& v, const std::shared_ptr<Image>& i) { v.setImage(i); }));

    registry.add<Label, View>("Label", [] { return Label::create(); })
        .property("text", setter<Label>(text, [](Label& l, const std::string& t) { l.setText(t); }))
        .property("textColor", setter<Label>(color, [](Label& l, Color c) { l.setTextColor(c); }))
        .property("font", setter<Label>(font, [](Label& l, const std::shared_ptr<Font>& f) { l.setFont(f); }))
        .property("textAlignment", setter<Label>(alignment, [](Label& l, TextAlignment a) { l.setTextAlignment(a); }))
        .property("numberOfLines", setter<Label>(number, [](Label& l, float n) { l.setNumberOfLines(static_cast<int>(n)); }))
        .property("adjustsFontSizeToFitWidth", setter<Label>(boolean, [](Label& l, bool a) { l.setAdjustsFontSizeToFitWidth(a); }))
        .property("minimumFontSize", setter<Label>(number, [](Label& l, float s) { l.setMinimumFontSize(s); }));
}

}  // namespace shell
