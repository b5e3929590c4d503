#include "platform/gfx/TextLayout.h"

#include "platform/gfx/FontSystem.h"
#include "platform/gfx/GraphicsContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr float unlimited = std::numeric_limits<float>::infinity();

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct Request {
    float width = unlimited;  // unlimited: no wrapping
    float height = unlimited;
    LineBreakMode mode = LineBreakMode::WordWrap;
    int maximumLines = 0;
    bool singleLine = false;
    TextAlignment alignment = TextAlignment::Left;
};

// A laid-out text and how much of it is shown. Built and used with the font
// system's lock held.
struct Laid {
    LayoutPtr layout;
    int lines = 0;
    Size size;
};

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

// The byte offset after `characters` characters of the text (its size when
// it has fewer); invalid bytes count as characters, as they are drawn.
size_t offsetAfterCharacters(std::string_view text, size_t characters)
{
    size_t at = 0;
    for (size_t counted = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && counted++ == characters)
            break;
    }
    return at;
}

// The offset of the last `characters` characters of the text.
size_t offsetOfLastCharacters(std::string_view text, size_t characters)
{
    size_t at = text.size();
    for (size_t counted = 0; at > 0 && counted < characters;) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            ++counted;
    }
    return at;
}

// The most characters one line of `width` can show: no glyph that draws is
// narrower than a tenth of the font's size (zero-width marks and joiners
// aside, which can only make a line hold fewer of the others).
size_t charactersPerLine(float width, const Font& font)
{
    double narrowest = std::max(0.1 * font.pointSize(), 0.05);
    return size_t(std::min(1e7, std::ceil(double(width) / narrowest))) + 1;
}

int linesThatFit(const Font& font, const Request& request)
{
    int maximumLines = request.maximumLines > 0 ? request.maximumLines : std::numeric_limits<int>::max();
    if (std::isfinite(request.height))
        maximumLines = std::min(maximumLines, std::max(1, int(std::floor(request.height / font.lineHeight()))));
    bool singleLine = request.singleLine || (request.mode == LineBreakMode::Clip && maximumLines == 1);
    return singleLine ? 1 : maximumLines;
}

// What of a text can reach the box, so that a megabyte from outside costs
// what a few lines cost. One line more than fits, plus a margin, is kept:
// where the last shown line breaks and whether an ellipsis ends it depend on
// the text just after it, never on text a whole line further on. Modes that
// show the end of the text keep its end (and its start, for the middle).
// (`storage` holds the text when its middle was taken out.)
std::string_view textThatCanShow(std::string_view text, const Font& font, const Request& request, std::string& storage)
{
    int lines = linesThatFit(font, request);
    if (!std::isfinite(request.width) || lines == std::numeric_limits<int>::max())
        return text;
    size_t keep = (size_t(lines) + 1) * charactersPerLine(request.width, font) + 64;
    if (text.size() <= keep)
        return text;
    switch (request.mode) {
    case LineBreakMode::TruncateHead:
        return text.substr(offsetOfLastCharacters(text, keep));
    case LineBreakMode::TruncateMiddle: {
        size_t head = offsetAfterCharacters(text, keep / 2);
        storage.assign(text.substr(0, head));
        storage += text.substr(std::max(head, offsetOfLastCharacters(text, keep / 2)));
        return storage;
    }
    default:
        return text.substr(0, offsetAfterCharacters(text, keep));
    }
}

std::optional<Laid> layOut(PangoContext* context, std::string_view text, const Font& font, const Request& request)
{
    if (text.empty() || !(request.width > 0) || !(request.height > 0))
        return std::nullopt;
    Laid laid;
    laid.layout.reset(pango_layout_new(context));
    PangoLayout* layout = laid.layout.get();
    pango_layout_set_font_description(layout, font.pangoDescription());
    std::string storage;
    std::string_view shown = textThatCanShow(text, font, request, storage);
    gchar* valid = g_utf8_make_valid(shown.data(), gssize(shown.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    // Plain advance widths, as the phone's string drawing sets text: no
    // kerning, no ligatures and no inserted hyphens, so a text is exactly as
    // wide as its glyphs.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    int maximumLines = linesThatFit(font, request);
    // Clipping to one line keeps the line whole and cuts it at the edge.
    bool singleLine = request.singleLine || (request.mode == LineBreakMode::Clip && maximumLines == 1);
    if (singleLine)
        pango_layout_set_single_paragraph_mode(layout, TRUE);

    PangoEllipsizeMode ellipsize = ellipsizeMode(request.mode);
    if (std::isfinite(request.width)) {
        bool wraps = !singleLine || ellipsize != PANGO_ELLIPSIZE_NONE;
        if (wraps) {
            pango_layout_set_width(layout, int(std::min<double>(request.width, 1e6) * PANGO_SCALE));
            pango_layout_set_wrap(layout, request.mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        }
        if (ellipsize != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_ellipsize(layout, ellipsize);
            pango_layout_set_height(layout, maximumLines == std::numeric_limits<int>::max() ? -1 : -maximumLines);
        }
        switch (request.alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        }
    }

    laid.lines = std::min(pango_layout_get_line_count(layout), maximumLines);
    double widest = 0;
    for (int i = 0; i < laid.lines; ++i) {
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr, &logical);
        widest = std::max(widest, double(logical.width) / PANGO_SCALE);
    }
    if (std::isfinite(request.width))
        widest = std::min(widest, double(request.width));  // a clipped line takes no more than its room
    laid.size = Size(float(std::ceil(widest)), float(laid.lines) * font.lineHeight());
    return laid;
}

void drawLaid(GraphicsContext& context, const Laid& laid, const Font& font, Point origin, std::optional<Rect> clip)
{
    cairo_t* cr = context.cairo();
    Color color = context.effectiveFillColor();
    cairo_save(cr);
    cairo_new_path(cr);
    if (clip) {
        cairo_rectangle(cr, clip->x(), clip->y(), clip->width(), clip->height());
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout.get());
    for (int i = 0; i < laid.lines; ++i) {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle placed, own;
        pango_layout_iter_get_line_extents(iter, nullptr, &placed);
        pango_layout_line_get_extents(line, nullptr, &own);
        // Each line takes the font's whole line height.
        double x = origin.x + double(placed.x - own.x) / PANGO_SCALE;
        double baseline = origin.y + double(i) * font.lineHeight() + font.baselineOffset();
        cairo_move_to(cr, x, baseline);
        pango_cairo_show_layout_line(cr, line);
        if (!pango_layout_iter_next_line(iter))
            break;
    }
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

}  // namespace

Size TextLayout::measure(std::string_view text, const Font& font)
{
    return measure(text, font, Size(unlimited, unlimited));
}

Size TextLayout::measure(std::string_view text, const Font& font, Size constraint, LineBreakMode mode, int maximumLines)
{
    FontSystem& fonts = FontSystem::shared();
    auto lock = fonts.lock();
    auto laid = layOut(fonts.context(), text, font, {constraint.width, constraint.height, mode, maximumLines});
    return laid ? laid->size : Size();
}

bool TextLayout::fitsOnOneLine(std::string_view text, const Font& font, float width)
{
    // Wider than the width already within what a line could hold: no need to
    // measure the rest.
    size_t end = offsetAfterCharacters(text, charactersPerLine(std::max(width, 0.0f), font) + 64);
    if (end < text.size() && measure(text.substr(0, end), font).width > width)
        return false;
    return measure(text, font).width <= width;
}

Size TextLayout::measureLine(std::string_view text, const Font& font, float width, LineBreakMode mode)
{
    FontSystem& fonts = FontSystem::shared();
    auto lock = fonts.lock();
    auto laid = layOut(fonts.context(), text, font, {width, unlimited, mode, 1, true});
    return laid ? laid->size : Size();
}

Size TextLayout::draw(GraphicsContext& context, std::string_view text, const Rect& rect, const Font& font,
                      LineBreakMode mode, TextAlignment alignment, int maximumLines)
{
    if (context.drawsNothing() || rect.isNull())
        return {};
    Rect r = rect.standardized();
    FontSystem& fonts = FontSystem::shared();
    auto lock = fonts.lock();
    auto laid = layOut(fonts.context(), text, font, {r.width(), r.height(), mode, maximumLines, false, alignment});
    if (!laid)
        return {};
    drawLaid(context, *laid, font, r.origin, mode == LineBreakMode::Clip ? std::optional(r) : std::nullopt);
    return laid->size;
}

Size TextLayout::draw(GraphicsContext& context, std::string_view text, Point point, const Font& font)
{
    if (context.drawsNothing())
        return {};
    FontSystem& fonts = FontSystem::shared();
    auto lock = fonts.lock();
    auto laid = layOut(fonts.context(), text, font, {});
    if (!laid)
        return {};
    drawLaid(context, *laid, font, point, std::nullopt);
    return laid->size;
}

Size TextLayout::drawLine(GraphicsContext& context, std::string_view text, Point point, float width, const Font& font,
                          LineBreakMode mode)
{
    if (context.drawsNothing())
        return {};
    FontSystem& fonts = FontSystem::shared();
    auto lock = fonts.lock();
    auto laid = layOut(fonts.context(), text, font, {width, unlimited, mode, 1, true});
    if (!laid)
        return {};
    std::optional<Rect> clip;
    if (std::isfinite(width))
        clip = Rect(point.x, point.y, width, font.lineHeight());
    drawLaid(context, *laid, font, point, clip);
    return laid->size;
}

}  // namespace platform
