#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

// A typeface at a point size. Fonts are named as the phone names them
// ("Helvetica", "Helvetica-Bold", "Courier", "Times-Roman", …) and come from the
// process's own font set (see FontSystem), so text measures and renders the
// same on every machine.
class Font {
public:
    // Nothing for a name the platform does not know. Sizes that are not
    // positive finite numbers mean systemFontSize; others are limited to
    // minimumPointSize…maximumPointSize so absurd requests stay drawable.
    static std::shared_ptr<Font> withName(std::string_view name, float pointSize);
    static std::shared_ptr<Font> systemFont(float pointSize);
    static std::shared_ptr<Font> boldSystemFont(float pointSize);
    // The point size of the system font when nobody says otherwise.
    static constexpr float systemFontSize = 14;
    static constexpr float minimumPointSize = 0.5f;
    static constexpr float maximumPointSize = 1000;

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& fontName() const { return fontName_; }
    const std::string& familyName() const { return familyName_; }
    float pointSize() const { return pointSize_; }
    std::shared_ptr<Font> withSize(float pointSize) const;

    // Metrics in points. descender is negative (below the baseline); leading
    // is the font's gap between lines; lineHeight is what one line of text
    // takes (ascender − descender + leading), rounded up to whole points, with
    // the glyphs centred in it.
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }
    float leading() const { return leading_; }
    float lineHeight() const { return lineHeight_; }
    // From the top of a line to its baseline.
    float baselineOffset() const { return (lineHeight_ - (ascender_ - descender_)) / 2 + ascender_; }
    float capHeight() const { return capHeight_; }
    float xHeight() const { return xHeight_; }

    const PangoFontDescription* pangoDescription() const { return description_; }

private:
    Font(std::string fontName, std::string familyName, PangoFontDescription*, float pointSize);

    std::string fontName_;
    std::string familyName_;
    PangoFontDescription* description_;
    float pointSize_;
    float ascender_ = 0;
    float descender_ = 0;
    float leading_ = 0;
    float lineHeight_ = 0;
    float capHeight_ = 0;
    float xHeight_ = 0;
};

}  // namespace platform
