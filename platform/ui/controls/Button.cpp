/*
 * Implements a push button whose look comes from four per-state tables (titles, title colours,
 * images and background images) indexed by ControlState. state() picks the current state from the
 * Control flags, and the getters, sizeThatFits and drawRect resolve each value through that state,
 * falling back to Normal. Each setter only stores into its table and asks for a redraw, so values
 * can be set in any order, before or after the button is shown.
 */
#include "platform/ui/controls/Button.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

// Horizontal space between image and title, counted only when both are present.
constexpr float imageTitleGap = 4;

}  // namespace

std::shared_ptr<Button> Button::create(Type type, const Rect& frame) { return std::make_shared<Button>(type, frame); }

Button::Button(Type type, const Rect& frame)
    : Control(frame)
    , type_(type)
    , font_(ControlStyle::boldFont(ControlStyle::ButtonFontSize))
{
    // Rounded buttons get both a normal and a highlighted title colour. Custom buttons get only a
    // white normal one, so their highlighted title stays white through the fallback.
    if (type == Type::RoundedRect) {
        titleColors_[size_t(ControlState::Normal)] = ControlStyle::ButtonTitleColor;
        titleColors_[size_t(ControlState::Highlighted)] = ControlStyle::ButtonHighlightedTitleColor;
    } else {
        titleColors_[size_t(ControlState::Normal)] = Color::white();
    }
}

// Returns the state's own value, else the Normal value, else a default T (an empty string or a
// null image). An engaged slot holding a null image still counts as set, so setImage(nullptr,
// Highlighted) shows no image while highlighted instead of falling back to Normal.
template<typename T>
T Button::lookup(const std::array<std::optional<T>, StateCount>& values, ControlState state)
{
    if (auto& value = values[size_t(state)])
        return *value;
    if (auto& value = values[size_t(ControlState::Normal)])
        return *value;
    return T {};
}

// Disabled takes precedence over highlighted, and highlighted over selected, so a selected button
// that is pressed draws its highlighted values.
ControlState Button::state() const
{
    if (!isEnabled())
        return ControlState::Disabled;
    if (isHighlighted())
        return ControlState::Highlighted;
    if (isSelected())
        return ControlState::Selected;
    return ControlState::Normal;
}

void Button::setTitle(std::string title, ControlState state)
{
    titles_[size_t(state)] = std::move(title);
    setNeedsDisplay();
}

void Button::setTitleColor(Color color, ControlState state)
{
    titleColors_[size_t(state)] = color;
    setNeedsDisplay();
}

void Button::setImage(std::shared_ptr<const Image> image, ControlState state)
{
    images_[size_t(state)] = std::move(image);
    setNeedsDisplay();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, ControlState state)
{
    backgroundImages_[size_t(state)] = std::move(image);
    setNeedsDisplay();
}

std::string Button::titleForState(ControlState state) const { return lookup(titles_, state); }

// Unlike lookup, this keeps the optional so drawRect can tell "no colour" apart from black; it
// still falls back to Normal like the other getters.
std::optional<Color> Button::titleColorForState(ControlState state) const
{
    if (titleColors_[size_t(state)])
        return titleColors_[size_t(state)];
    return titleColors_[size_t(ControlState::Normal)];
}

std::shared_ptr<const Image> Button::imageForState(ControlState state) const { return lookup(images_, state); }

std::shared_ptr<const Image> Button::backgroundImageForState(ControlState state) const { return lookup(backgroundImages_, state); }

void Button::setFont(std::shared_ptr<Font> font)
{
    if (!font)
        return;
    font_ = std::move(font);
    setNeedsDisplay();
}

// Sizes the content for the current state and ignores the proposed size. For example, a 20×20
// image and a title measuring 40×18 give 20 + 4 + 40 = 64 by 20; a rounded button then adds two
// corner radii of width and 16 of height.
Size Button::sizeThatFits(Size) const
{
    ControlState s = state();
    Size content;
    if (auto image = imageForState(s))
        content = image->size();
    std::string title = titleForState(s);
    if (!title.empty()) {
        Size text = TextLayout::measure(title, *font_);
        content.width += text.width + (content.width > 0 ? imageTitleGap : 0);
        content.height = std::max(content.height, text.height);
    }
    if (type_ == Type::RoundedRect)
        content = {content.width + 2 * ControlStyle::ButtonCornerRadius, content.height + 16};
    return content;
}

void Button::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    ControlState s = state();
    bool highlighted = isHighlighted();
    if (auto background = backgroundImageForState(s))
        context.drawImage(*background, b);
    else if (type_ == Type::RoundedRect)
        ControlPainter::drawRoundedButton(context, b, highlighted);

    auto image = imageForState(s);
    std::string title = titleForState(s);
    Size imageSize = image ? image->size() : Size {};
    Size titleSize = title.empty() ? Size {} : TextLayout::measure(title, *font_);
    float gap = image && !title.empty() ? imageTitleGap : 0;
    // The title gets at most the width left after the image and gap, and never less than zero.
    // With bounds 100 wide, a 20-wide image and a 100-wide title, it gets 76 and x lands on the
    // left edge; with a 30-wide title, x is b.x + 23.
    float titleWidth = std::min(titleSize.width, std::max(0.0f, b.width() - imageSize.width - gap));
    float x = std::round(b.x() + (b.width() - imageSize.width - gap - titleWidth) / 2);

    GraphicsStateSaver saver(context);
    // The saver keeps this alpha and the fill colours set below from outlasting drawRect.
    if (!isEnabled())
        context.setAlpha(0.45f);
    if (image) {
        Rect imageRect {x, std::round(b.y() + (b.height() - imageSize.height) / 2), imageSize.width, imageSize.height};
        context.drawImage(*image, imageRect);
        // The images of custom buttons darken while pressed, as a finger shadow would.
        if (highlighted && adjustsImageWhenHighlighted_ && type_ == Type::Custom && !backgroundImageForState(s)) {
            context.setFillColor({0, 0, 0, 0.3f});
            context.fillRect(imageRect);
        }
        x += imageSize.width + gap;
    }
    if (!title.empty()) {
        Color color = titleColorForState(s).value_or(Color::black());
        float y = std::round(b.y() + (b.height() - titleSize.height) / 2);
        // Unpressed rounded buttons first draw a faint white copy one point lower, which gives the
        // text an embossed edge.
        if (type_ == Type::RoundedRect && !highlighted) {
            context.setFillColor(Color::fromWhite(1, 0.8f));
            TextLayout::drawLine(context, title, {x, y + 1}, titleWidth + 1, *font_, LineBreakMode::TruncateMiddle);
        }
        context.setFillColor(color);
        TextLayout::drawLine(context, title, {x, y}, titleWidth + 1, *font_, LineBreakMode::TruncateMiddle);
    }
}

}  // namespace platform
