/*
 * Resolves the phone's font names to faces of the process's font set and measures them. withName
 * looks the name up in a fixed table, builds a Pango description with that face's family, weight
 * and style, and hands it to the private constructor, which sets the size and reads the metrics
 * while holding the FontSystem lock. Each Font owns its description and frees it when destroyed.
 */
#include "platform/gfx/Font.h"

#include "platform/gfx/FontSystem.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Face {
    std::string_view name;
    const char* family;
    PangoWeight weight;
    PangoStyle style;
};

// The phone's font names and the faces of the project's font set that stand
// in for them, with the same metrics.
constexpr Face faces[] = {
    {"Helvetica", "Nimbus Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
    {"Helvetica-Bold", "Nimbus Sans", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL},
    {"Helvetica-Oblique", "Nimbus Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC},
    {"Helvetica-BoldOblique", "Nimbus Sans", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC},
    {"Times-Roman", "Nimbus Roman", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
    {"Times-Bold", "Nimbus Roman", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL},
    {"Times-Italic", "Nimbus Roman", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC},
    {"Times-BoldItalic", "Nimbus Roman", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC},
    {"Courier", "Nimbus Mono PS", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
    {"Courier-Bold", "Nimbus Mono PS", PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL},
    {"Courier-Oblique", "Nimbus Mono PS", PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC},
    {"Courier-BoldOblique", "Nimbus Mono PS", PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC},
};

// NaN, infinities, zero and negatives give systemFontSize; 0.1 becomes 0.5 and 5000 becomes 1000.
float sanitizedSize(float size)
{
    if (!std::isfinite(size) || !(size > 0))
        return Font::systemFontSize;
    return std::clamp(size, Font::minimumPointSize, Font::maximumPointSize);
}

// How far the glyph's ink rises above the baseline.
double inkAscent(PangoLayout* layout, const char* text)
{
    pango_layout_set_text(layout, text, -1);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    // The baseline and the ink rectangle are both measured from the layout's top in Pango units,
    // so their difference over PANGO_SCALE is the rise in points.
    return double(pango_layout_get_baseline(layout) - ink.y) / PANGO_SCALE;
}

}  // namespace

std::shared_ptr<Font> Font::withName(std::string_view name, float pointSize)
{
    // Names are matched exactly, case included.
    auto face = std::find_if(std::begin(faces), std::end(faces), [name](const Face& f) { return f.name == name; });
    if (face == std::end(faces))
        return nullptr;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, face->family);
    pango_font_description_set_weight(description, face->weight);
    pango_font_description_set_style(description, face->style);
    return std::shared_ptr<Font>(new Font(std::string(face->name), face->family, description, sanitizedSize(pointSize)));
}

std::shared_ptr<Font> Font::systemFont(float pointSize)
{
    return withName("Helvetica", pointSize);
}

std::shared_ptr<Font> Font::boldSystemFont(float pointSize)
{
    return withName("Helvetica-Bold", pointSize);
}

std::shared_ptr<Font> Font::withSize(float pointSize) const
{
    // fontName_ is only ever set from the table, so the lookup finds it again and only the size
    // changes.
    return withName(fontName_, pointSize);
}

Font::Font(std::string fontName, std::string familyName, PangoFontDescription* description, float pointSize)
    : fontName_(std::move(fontName))
    , familyName_(std::move(familyName))
    , description_(description)
    , pointSize_(pointSize)
{
    // Absolute size is in device units; with the font map at 72 dpi one unit is one point.
    pango_font_description_set_absolute_size(description_, double(pointSize_) * PANGO_SCALE);

    FontSystem& fonts = FontSystem::shared();
    // The lock lives to the end of the constructor, so it also covers the layout made below.
    auto lock = fonts.lock();
    PangoFontMetrics* metrics = pango_context_get_metrics(fonts.context(), description_, nullptr);
    ascender_ = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    descender_ = -float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    double height = double(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    leading_ = std::max(0.0f, float(height) - (ascender_ - descender_));
    // Ascent 12.6, descent −3.2 and height 16.8 give leading 1 and lineHeight 17; the 1e-4 keeps a
    // height of 16.00003 at 16 instead of 17.
    lineHeight_ = std::ceil(std::max(double(ascender_ - descender_), height) - 1e-4);

    PangoLayout* layout = pango_layout_new(fonts.context());
    pango_layout_set_font_description(layout, description_);
    capHeight_ = float(inkAscent(layout, "H"));
    xHeight_ = float(inkAscent(layout, "x"));
    // The layout exists only for the two ink measurements and is released before the lock is
    // dropped.
    g_object_unref(layout);
}

Font::~Font()
{
    pango_font_description_free(description_);
}

}  // namespace platform
