// Whole pictures compared with committed references: what the banner views
// and the compositor will draw, at the phone's 1× and 2× pixel scales.

#include "BannerSketch.h"
#include "ReferenceImage.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_gfx::matchesReference;

TEST(RenderingReferenceTest, ShineGradient)
{
    auto context = GraphicsContext::createImageContext(Size(320, 48), 1);
    banner_sketch::drawShine(*context, Size(320, 48), banner_sketch::defaultBackground);
    auto image = context->makeImage();
    EXPECT_TRUE(matchesReference(*image, "shine"));

    // Top row: the base colour at half alpha over white; from 43.75 % down, the base colour.
    Color c = banner_sketch::defaultBackground;
    // Column 160 is sampled at row 0 for the blend and at row 30, which lies below 43.75 % of 48 =
    // 21 rows and so in the solid part.
    Color top = image->pixelAt(160, 0), solid = image->pixelAt(160, 30);
    // Half-alpha base over white gives 0.5 + c/2 per channel, so a red of 0.2 reads 0.6.
    EXPECT_NEAR(top.red, 0.5f + c.red * 0.5f, 0.02f);
    EXPECT_NEAR(top.blue, 0.5f + c.blue * 0.5f, 0.02f);
    EXPECT_NEAR(solid.red, c.red, 0.005f);
    EXPECT_NEAR(solid.green, c.green, 0.005f);
    // Both (0, 47) and (319, 22) lie below row 21, so in the solid band they must be identical
    // whatever the column.
    EXPECT_EQ(image->pixelAt(0, 47), image->pixelAt(319, 22));
}

TEST(RenderingReferenceTest, BevelledRoundedImageAtBothScales)
{
    // Each scale has its own reference because the pixel counts differ. The at helper below
    // converts point positions to pixels by multiplying by the scale.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto icon = banner_sketch::sampleIcon(scale);
        auto context = GraphicsContext::createImageContext(Size(48, 48), scale);
        banner_sketch::drawShine(*context, Size(48, 48), banner_sketch::defaultBackground);
        banner_sketch::drawBevelledImage(*context, *icon, Point(4, 4.5f), 6.5f);
        auto image = context->makeImage();
        EXPECT_TRUE(matchesReference(*image, scale == 1 ? "bevelled-image-1x" : "bevelled-image-2x"));

        // The rounded corner shows the background, the middle the icon; the
        // left edge line is dark and the right one light.
        auto at = [&](float x, float y) { return image->pixelAt(int(x * scale), int(y * scale)); };
        // (4.6, 5.1) lies in the cut-away rounded corner, so it must equal the background at x = 1
        // on the same row.
        EXPECT_EQ(at(4.6f, 5.1f), at(1, 5.1f));
        EXPECT_EQ(at(23.5f, 23.5f), Color::white());
        // A margin of 0.15 in red: just inside the left edge is darker than just inside the right
        // edge, which in turn is lighter than the background at x = 46.
        EXPECT_LT(at(4.3f, 24).red, at(42.7f, 24).red - 0.15f);
        EXPECT_GT(at(42.7f, 24).red, at(46, 24).red + 0.15f);
    }
}

TEST(RenderingReferenceTest, WrappedTextInRects)
{
    auto context = GraphicsContext::createImageContext(Size(200, 170), 2, true);
    auto font = Font::withName("Helvetica-Bold", 13);
    const char* text = "Free sound effects for every occasion, tap to play";
    float y = 4;
    for (TextAlignment alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        Rect rect(10, y, 180, 48);
        context->setFillColor(Color(0.9f, 0.93f, 1));
        context->fillRect(rect);
        context->setFillColor(Color(0.1f, 0.1f, 0.3f));
        Size used = TextLayout::draw(*context, text, rect, *font, LineBreakMode::WordWrap, alignment);
        // The 13-point bold line is 16 high, so two lines give 32, and the wrapping is the same
        // for all three alignments.
        EXPECT_EQ(used.height, 32);  // two lines of 16
        // Each step is the 48-point rect plus an 8-point gap.
        y += 56;
    }
    EXPECT_TRUE(matchesReference(*context->makeImage(), "wrapped-text"));
}

TEST(RenderingReferenceTest, LineBreakModes)
{
    auto context = GraphicsContext::createImageContext(Size(150, 164), 2, true);
    auto font = Font::withName("Helvetica", 13);
    const char* text = "Tarnwick sound board with twenty-four buttons";
    const LineBreakMode modes[] = {LineBreakMode::WordWrap,     LineBreakMode::CharacterWrap,
                                   LineBreakMode::Clip,         LineBreakMode::TruncateHead,
                                   LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle};
    float y = 2;
    for (LineBreakMode mode : modes) {
        // The wrapping modes get two 16-point lines and the single-line modes one. The line count
        // passed below is 1 plus the bool, so 2 for the 32-point rects.
        Rect rect(5, y, 130, mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap ? 32 : 16);
        context->setFillColor(Color::fromWhite(0.9f));
        context->fillRect(rect);
        context->setFillColor(Color::black());
        TextLayout::draw(*context, text, rect, *font, mode, TextAlignment::Left, 1 + (rect.height() > 16));
        // With 6-point gaps the last rect ends at y = 160, inside the 164-point canvas.
        y += rect.height() + 6;
    }
    EXPECT_TRUE(matchesReference(*context->makeImage(), "line-break-modes"));
}

TEST(RenderingReferenceTest, ClippedImage)
{
    auto icon = banner_sketch::sampleIcon(2);
    auto context = GraphicsContext::createImageContext(Size(100, 60), 2);
    context->setFillColor(Color(0.2f, 0.2f, 0.2f));
    context->fillRect(Rect(0, 0, 100, 60));
    {
        // The saver restores state when the block ends, so both clips affect only drawImage. The
        // rect clip further limits drawing to x < 70.
        GraphicsStateSaver saver(*context);
        context->addRoundedRect(Rect(10, 10, 80, 40), 12);
        context->clip();
        context->clipToRect(Rect(0, 0, 70, 60));
        context->drawImage(*icon, Rect(10, 10, 80, 40));  // stretched
    }
    // After the saver the clip is gone again.
    context->setFillColor(Color(1, 0.8f, 0));
    context->fillRect(Rect(90, 0, 10, 10));
    auto image = context->makeImage();
    EXPECT_TRUE(matchesReference(*image, "clipped-image"));
    // Coordinates are doubled for scale 2. (95, 5) is inside the yellow square drawn after the
    // block. (80, 30) is inside the rounded rect but right of x = 70, so the dark fill shows
    // there.
    EXPECT_EQ(image->pixelAt(2 * 95, 2 * 5), Color(1, 0.8f, 0));
    EXPECT_EQ(image->pixelAt(2 * 80, 2 * 30), Color(0.2f, 0.2f, 0.2f));  // outside the rect clip
}

TEST(RenderingReferenceTest, ClassicTextBanner)
{
    auto icon = banner_sketch::sampleIcon(2);
    for (const char* text : {"Sound board ringtones", "A much longer advertisement text that wraps onto two lines"}) {
        SCOPED_TRACE(text);
        auto context = GraphicsContext::createImageContext(Size(320, 48), 2);
        banner_sketch::drawTextBanner(*context, Size(320, 48), *icon, text);
        // The first character picks the reference name: 'S' means the one-line text, and anything
        // else the two-line one.
        std::string name = std::string("classic-banner-") + (text[0] == 'S' ? "one-line" : "two-lines");
        EXPECT_TRUE(matchesReference(*context->makeImage(), name));
    }
}
