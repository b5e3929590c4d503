/*
 * Draws a text in one font and colour, with an optional offset shadow, highlight colour,
 * alignment, line limit and line-break mode. Every setter stores its value and asks for a redraw.
 * drawRect works out the font at draw time, shrinking it through fittingFont when width adjustment
 * applies, centres the text block vertically, and draws the shadow pass before the main pass. A
 * single line is placed by hand from its measured width; several lines go to TextLayout with the
 * alignment.
 */
#include "platform/ui/controls/Label.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

std::shared_ptr<Label> Label::create(const Rect& frame) { return std::make_shared<Label>(frame); }

Label::Label(const Rect& frame) : View(frame), font_(ControlStyle::font(ControlStyle::LabelFontSize))
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(std::shared_ptr<Font> font)
{
    // A null font is ignored, so font_ is never null after construction.
    if (!font)
        return;
    font_ = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color)
{
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset)
{
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, which goes through the multi-line path.
    numberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool flag)
{
    adjustsFontSize_ = flag;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(float size)
{
    // Non-finite or negative sizes become 0.
    minimumFontSize_ = std::isfinite(size) ? std::max(0.0f, size) : 0;
    setNeedsDisplay();
}

std::shared_ptr<Font> Label::fontFittingWidth(std::string_view text, const std::shared_ptr<Font>& font, float width,
                                              float minimumSize)
{
    float size = font->pointSize();
    // Returns the font unchanged when the minimum is not below its size or the text already fits.
    if (minimumSize >= size || TextLayout::fitsOnOneLine(text, *font, width))
        return font;
    float floorSize = std::max(minimumSize, Font::minimumPointSize);
    // The largest whole size below the current one that fits, above the
    // minimum; a text is never wider at a smaller size, so a bisection finds
    // it in a handful of measurements. The minimum itself is the fallback.
    int low = int(std::floor(floorSize)) + 1;
    int high = int(std::ceil(size)) - 1;
    std::shared_ptr<Font> largestFitting;
    while (low <= high) {
        int candidate = low + (high - low) / 2;
        auto smaller = font->withSize(float(candidate));
        if (smaller && TextLayout::fitsOnOneLine(text, *smaller, width)) {
            largestFitting = std::move(smaller);
            low = candidate + 1;
        } else {
            high = candidate - 1;
        }
    }
    if (largestFitting)
        return largestFitting;
    auto smallest = font->withSize(floorSize);
    // withSize may return null, and then the original font is used even though it is too wide.
    return smallest ? smallest : font;
}

std::shared_ptr<Font> Label::fittingFont() const
{
    // Shrinking applies only to non-empty single-line labels with adjustment turned on.
    if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.empty())
        return font_;
    return fontFittingWidth(text_, font_, bounds().width(), minimumFontSize_);
}

Size Label::sizeThatFits(Size size) const
{
    // A single line ignores the proposed size and measures with font_, not the shrunk font.
    if (numberOfLines_ == 1)
        return TextLayout::measure(text_, *font_);
    // A zero or negative width is treated as unbounded.
    float width = size.width > 0 ? size.width : 100000.0f;
    return TextLayout::measure(text_, *font_, {width, 100000.0f}, lineBreakMode_, numberOfLines_);
}

void Label::drawRect(GraphicsContext& context, const Rect&)
{
    if (text_.empty())
        return;
    Rect b = bounds();
    auto font = fittingFont();
    // One line takes the line's height whatever its text; more are measured.
    Size used = numberOfLines_ == 1 ? Size(0, b.width() > 0 && b.height() > 0 ? font->lineHeight() : 0)
                                    : TextLayout::measure(text_, *font, b.size, lineBreakMode_, numberOfLines_);
    // Centred vertically and floored. Example: bounds height 30 and a line height 20 start the
    // text 5 points below the top.
    Rect textRect {b.x(), b.y() + std::floor((b.height() - used.height) / 2), b.width(), used.height};
    auto draw = [&](const Rect& r) {
        if (numberOfLines_ == 1) {
            // The measured width is capped at the bounds width. Example: bounds 100 wide and a
            // 60-point line centred moves x by 20.
            float lineWidth = std::min(b.width(), TextLayout::measureLine(text_, *font, b.width(), lineBreakMode_).width);
            float x = r.x();
            if (alignment_ == TextAlignment::Center)
                x += std::floor((r.width() - lineWidth) / 2);
            else if (alignment_ == TextAlignment::Right)
                x += r.width() - lineWidth;
            // Only the width left after the alignment offset goes to drawLine for breaking.
            TextLayout::drawLine(context, text_, {x, r.y()}, r.width() - (x - r.x()), *font, lineBreakMode_);
        } else {
            TextLayout::draw(context, text_, r, *font, lineBreakMode_, alignment_, numberOfLines_);
        }
    };
    // The shadow goes first, so the main text is painted over it.
    if (shadowColor_) {
        context.setFillColor(*shadowColor_);
        draw(textRect.offset(shadowOffset_.width, shadowOffset_.height));
    }
    // The highlight colour is used only when highlighted and a highlight colour is set; otherwise
    // textColor_ is used.
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    context.setFillColor(color);
    draw(textRect);
}

}  // namespace platform
