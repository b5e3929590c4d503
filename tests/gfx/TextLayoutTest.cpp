#include "platform/gfx/Font.h"
#include "platform/gfx/FontSystem.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <limits>

using namespace platform;

TEST(TextLayoutTest, FontsByName)
{
    ASSERT_TRUE(FontSystem::shared().hasFonts());
    struct Case {
        const char* name;
        bool known;
    };
    const Case cases[] = {
        {"Helvetica", true}, {"Helvetica-Bold", true}, {"Courier", true}, {"Times-Roman", true},
        {"helvetica", false}, {"Comic Sans", false}, {"", false}, {"Helvetica-Bold ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = Font::withName(c.name, 13);
        EXPECT_EQ(bool(font), c.known);
        if (font) {
            EXPECT_EQ(font->fontName(), c.name);
        }
    }
    EXPECT_EQ(Font::systemFont(12)->fontName(), "Helvetica");
    EXPECT_EQ(Font::boldSystemFont(20)->fontName(), "Helvetica-Bold");
    EXPECT_EQ(Font::boldSystemFont(20)->pointSize(), 20);

    // Absurd sizes give a drawable font instead of nothing or a crash.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Font::withName("Helvetica", nan)->pointSize(), Font::systemFontSize);
    EXPECT_EQ(Font::systemFont(-3)->pointSize(), Font::systemFontSize);
    EXPECT_EQ(Font::systemFont(1e9f)->pointSize(), Font::maximumPointSize);
    EXPECT_GT(TextLayout::measure("Big", *Font::systemFont(1e9f)).width, 1000);
}

TEST(TextLayoutTest, OnlyTheProjectsFontsAreVisible)
{
    FontSystem& fonts = FontSystem::shared();
    FcFontSet* set = FcConfigGetFonts(fonts.config(), FcSetSystem);
    ASSERT_TRUE(set);
    EXPECT_GE(set->nfont, 4);
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(set->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        std::string path = reinterpret_cast<const char*>(file);
        bool inProjectDirectory = false;
        for (const auto& directory : fonts.fontDirectories())
            inProjectDirectory |= path.starts_with(directory + "/");
        EXPECT_TRUE(inProjectDirectory) << path;
    }
    EXPECT_EQ(FcConfigGetFonts(fonts.config(), FcSetApplication), nullptr);
}

TEST(TextLayoutTest, MetricsAndWidthsAreHelveticas)
{
    auto font = Font::withName("Helvetica", 10);
    EXPECT_NEAR(font->ascender(), 7.29f, 0.01f);
    EXPECT_NEAR(font->descender(), -2.71f, 0.01f);
    EXPECT_EQ(font->lineHeight(), 12);
    EXPECT_NEAR(font->xHeight(), 5.2f, 0.2f);
    // Advance widths from Helvetica's metrics, summed without kerning and rounded up:
    // H 722, e 556, l 222, o 556 (regular); H 722, e 556, l 278, o 611 (bold).
    EXPECT_EQ(TextLayout::measure("Hello", *font), Size(23, 12));
    EXPECT_EQ(TextLayout::measure("Hello", *Font::withName("Helvetica-Bold", 10)), Size(25, 12));
    EXPECT_EQ(TextLayout::measure("AVAVAV", *font).width, 41);  // A and V 667 each: no kerning pulls them together
}

TEST(TextLayoutTest, ThirteenPointBoldAndTheTwentyFourPointThreshold)
{
    auto bold = Font::withName("Helvetica-Bold", 13);
    EXPECT_EQ(bold->lineHeight(), 16);
    const char* text = "Free ringtones for your phone";
    float natural = TextLayout::measure(text, *bold).width;

    // Constrained exactly to its own width the text stays on one line: 16
    // points, at or under 24, so the small label fits below it.
    Size one = TextLayout::measure(text, *bold, Size(natural, 48));
    EXPECT_EQ(one, Size(natural, 16));
    EXPECT_LE(one.height, 24.0f);
    // A point narrower and the last word wraps: 32 points, over the threshold.
    Size two = TextLayout::measure(text, *bold, Size(natural - 1, 48));
    EXPECT_EQ(two.height, 32);
    EXPECT_GT(two.height, 24.0f);
    EXPECT_LT(two.width, natural);

    // Lines that do not fit the height entirely are dropped.
    const char* longText = "one two three four five six seven eight nine ten eleven twelve thirteen";
    EXPECT_EQ(TextLayout::measure(longText, *bold, Size(80, 48)).height, 48);
    EXPECT_EQ(TextLayout::measure(longText, *bold, Size(80, 47)).height, 32);
    EXPECT_EQ(TextLayout::measure(longText, *bold, Size(80, 10)).height, 16);  // but the first line stays
    EXPECT_EQ(TextLayout::measure(longText, *bold, Size(80, 1000), LineBreakMode::WordWrap, 2).height, 32);
}

TEST(TextLayoutTest, LineBreakModesOnOneLine)
{
    auto font = Font::withName("Helvetica", 13);
    const char* text = "Tarnwick sound board with twenty-four buttons";
    float natural = TextLayout::measure(text, *font).width;
    ASSERT_GT(natural, 150);
    struct Case {
        LineBreakMode mode;
        bool fillsTheWidth;
    };
    const Case cases[] = {
        {LineBreakMode::WordWrap, false},     {LineBreakMode::CharacterWrap, false}, {LineBreakMode::Clip, true},
        {LineBreakMode::TruncateHead, false}, {LineBreakMode::TruncateTail, false},  {LineBreakMode::TruncateMiddle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Size line = TextLayout::measureLine(text, *font, 100, c.mode);
        EXPECT_LE(line.width, 100);
        EXPECT_GT(line.width, 60);
        EXPECT_EQ(line.height, 16);
        if (c.fillsTheWidth) {
            EXPECT_EQ(line.width, 100);
        }
    }
    // Character wrapping breaks inside the word that word wrapping moves down.
    float room = TextLayout::measure("one two th", *font).width + 1;
    Size words = TextLayout::measure("one two three", *font, Size(room, 100), LineBreakMode::WordWrap, 1);
    Size characters = TextLayout::measure("one two three", *font, Size(room, 100), LineBreakMode::CharacterWrap, 1);
    EXPECT_EQ(words.width, TextLayout::measure("one two", *font).width);
    EXPECT_LT(words.width, characters.width);
}

TEST(TextLayoutTest, AlignmentPlacesTheInk)
{
    auto font = Font::withName("Helvetica-Bold", 13);
    struct Case {
        TextAlignment alignment;
        int expectedLeft, expectedRight;  // ink extent in pixels, ±2
    };
    float width = TextLayout::measure("TAB", *font).width;
    const Case cases[] = {
        {TextAlignment::Left, 0, int(width)},
        {TextAlignment::Center, int((100 - width) / 2), int((100 + width) / 2)},
        {TextAlignment::Right, int(100 - width), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        auto context = GraphicsContext::createImageContext(Size(100, 20), 1);
        context->setFillColor(Color::black());
        TextLayout::draw(*context, "TAB", Rect(0, 0, 100, 20), *font, LineBreakMode::WordWrap, c.alignment);
        auto image = context->makeImage();
        int left = 100, right = -1, top = 20, bottom = -1;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (image->pixelAt(x, y).alpha > 0.3f) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
            }
        }
        EXPECT_NEAR(left, c.expectedLeft, 2);
        EXPECT_NEAR(right, c.expectedRight, 2);
        // Capitals sit in the middle of the 16-point line: the baseline is
        // (16 − 13) / 2 + 9.48 ≈ 11 down, the cap height 9.5 above it.
        EXPECT_NEAR(top, 1.5, 1);
        EXPECT_NEAR(bottom, 11, 1);
    }
}

TEST(TextLayoutTest, OddInputIsHarmless)
{
    auto font = Font::systemFont(14);
    EXPECT_EQ(TextLayout::measure("", *font), Size());
    EXPECT_EQ(TextLayout::measure("text", *font, Size(0, 100)), Size());
    EXPECT_EQ(TextLayout::measure("text", *font, Size(100, -5)), Size());
    EXPECT_EQ(TextLayout::measureLine("text", *font, -1, LineBreakMode::TruncateTail), Size());
    EXPECT_GT(TextLayout::measure("bad \xff\xfe bytes", *font).width, 20);
    EXPECT_EQ(TextLayout::measure("two\nlines", *font, Size(500, 500)).height, 2 * font->lineHeight());

    auto context = GraphicsContext::createImageContext(Size(10, 10), 1);
    EXPECT_EQ(TextLayout::draw(*context, "", Rect(0, 0, 10, 10), *font), Size());
    EXPECT_EQ(TextLayout::draw(*context, "x", Rect(0, 0, -10, 10), *font).height, font->lineHeight());
    TextLayout::draw(*context, "x", Rect::null(), *font);
    context->scaleBy(0, 0);
    EXPECT_EQ(TextLayout::draw(*context, "hidden", Point(0, 0), *font), Size());
}

// A megabyte from outside shows exactly as the part of it that can reach the
// box: the start of the text (its end for head truncation, both for the
// middle) is drawn the same, to the pixel, with or without two megabytes
// more, and laying it out costs what a few lines cost.
TEST(TextLayoutTest, AHugeTextShowsAsItsVisiblePartDoes)
{
    auto font = Font::systemFont(14);
    // Short enough to be laid out whole, long enough to overflow every box.
    std::string words;
    for (int i = 0; words.size() < 240; ++i)
        words += (i % 7 == 3 ? "extraordinarily-long-words " : "ad text ");
    std::string filler;
    while (filler.size() < 2 * 1024 * 1024)
        filler += "more and more filler text \xc3\xa9t\xc3\xa9 ";
    struct Case {
        LineBreakMode mode;
        Size box;
    };
    const Case cases[] = {
        {LineBreakMode::WordWrap, {280, 48}}, {LineBreakMode::CharacterWrap, {280, 48}}, {LineBreakMode::Clip, {320, 16}},
        {LineBreakMode::TruncateTail, {280, 48}}, {LineBreakMode::TruncateHead, {320, 16}},
        {LineBreakMode::TruncateMiddle, {320, 16}},
    };
    auto pixels = [&](std::string_view text, const Case& c) {
        auto context = GraphicsContext::createImageContext(c.box, 2);
        TextLayout::draw(*context, text, Rect(Point(0, 0), c.box), *font, c.mode);
        return context->encodePNG().value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        std::string huge, shown;
        if (c.mode == LineBreakMode::TruncateHead) {
            huge = filler + words;
            shown = words;
        } else if (c.mode == LineBreakMode::TruncateMiddle) {
            huge = words + filler + words;
            shown = words + words;
        } else {
            huge = words + filler;
            shown = words;
        }
        EXPECT_EQ(TextLayout::measure(huge, *font, c.box, c.mode), TextLayout::measure(shown, *font, c.box, c.mode));
        EXPECT_EQ(pixels(huge, c), pixels(shown, c));
    }
    // One line, as a label asks whether a text fits.
    EXPECT_FALSE(TextLayout::fitsOnOneLine(words + filler, *font, 320));
    EXPECT_TRUE(TextLayout::fitsOnOneLine("ad text", *font, 320));
    EXPECT_EQ(TextLayout::measureLine(words + filler, *font, 320, LineBreakMode::TruncateTail),
              TextLayout::measureLine(words, *font, 320, LineBreakMode::TruncateTail));
}
