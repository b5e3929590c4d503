#pragma once

#include "platform/gfx/Font.h"
#include "platform/gfx/LineBreakMode.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/TextAlignment.h"

#include <string_view>

namespace platform {

class GraphicsContext;

// Measuring and drawing strings, as the phone's string drawing does it: text
// is broken into lines that fit a width (by words unless the mode says
// characters), lines that do not fit the height entirely are dropped (but the
// first line is always kept), and the truncating modes put an ellipsis into
// the last line kept when text was left out. Sizes are rounded up to whole
// points. Text is UTF-8; invalid bytes are drawn as replacement characters.
// Within a box only what can reach it is laid out, so a text of megabytes
// costs what a few lines cost.
class TextLayout {
public:
    // One line, no limit.
    static Size measure(std::string_view text, const Font&);
    // maximumLines 0 means no limit besides the height.
    static Size measure(std::string_view text, const Font&, Size constraint, LineBreakMode = LineBreakMode::WordWrap,
                        int maximumLines = 0);
    // Whether the text, on one line, is no wider than width; a text far too
    // long is answered from its first part.
    static bool fitsOnOneLine(std::string_view text, const Font&, float width);
    // A single line no wider than width, shortened as the mode says.
    static Size measureLine(std::string_view text, const Font&, float width, LineBreakMode);

    // Draws in the context's fill colour with the first line's top at the
    // rect's top; returns the size used.
    static Size draw(GraphicsContext&, std::string_view text, const Rect&, const Font&,
                     LineBreakMode = LineBreakMode::WordWrap, TextAlignment = TextAlignment::Left,
                     int maximumLines = 0);
    static Size draw(GraphicsContext&, std::string_view text, Point, const Font&);
    static Size drawLine(GraphicsContext&, std::string_view text, Point, float width, const Font&, LineBreakMode);
};

}  // namespace platform
