#pragma once

#include "platform/gfx/Font.h"
#include "platform/gfx/LineBreakMode.h"
#include "platform/gfx/TextAlignment.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform {

// Read-only text: one or more lines, centred vertically in the bounds. With
// adjustsFontSizeToFitWidth a single-line label shrinks its font, down to
// minimumFontSize, until the text fits the width.
class Label : public View {
public:
    static std::shared_ptr<Label> create(const Rect& frame = {});
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string);
    const std::shared_ptr<Font>& font() const { return font_; }
    void setFont(std::shared_ptr<Font>);
    Color textColor() const { return textColor_; }
    void setTextColor(Color);
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = color; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool);
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color>);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment);
    // 0 means as many lines as fit.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool);
    float minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(float);

    // The font the text is drawn in at the current width: the label's own, or
    // a smaller one when the size adjusts to the width.
    std::shared_ptr<Font> fittingFont() const;

    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size) const override;

    // The largest size from `font` down to `minimumSize` (whole points, then
    // the minimum itself) at which one line of text is no wider than width.
    static std::shared_ptr<Font> fontFittingWidth(std::string_view text, const std::shared_ptr<Font>& font, float width,
                                                  float minimumSize);

private:
    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    std::optional<Color> shadowColor_;
    Size shadowOffset_ {0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    int numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    bool highlighted_ = false;
    float minimumFontSize_ = 0;
};

}  // namespace platform
