#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform;

namespace {

TEST(LabelTest, FontShrinksToFitTheWidthDownToTheMinimum)
{
    auto font = Font::boldSystemFont(20);
    const std::string text = "Sponsored: the best deals of the week";
    float natural = TextLayout::measure(text, *font).width;
    struct Case {
        float width, minimum;
        bool shrinks, fits;
    };
    const Case cases[] = {
        {natural + 1, 10, false, true},  // already fits
        {natural * 0.7f, 10, true, true},
        {natural * 0.7f, 19.5f, true, false},  // stops at the minimum even when that is too wide
        {natural * 0.7f, 25, false, false},    // a minimum above the size changes nothing
    };
    for (const auto& c : cases) {
        auto fitted = Label::fontFittingWidth(text, font, c.width, c.minimum);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(fitted->pointSize() < 20, c.shrinks);
        EXPECT_GE(fitted->pointSize(), std::min(20.0f, c.minimum));
        EXPECT_EQ(TextLayout::measure(text, *fitted).width <= c.width, c.fits);
        if (c.shrinks && c.fits) {
            // The largest whole size that fits: one point more would not.
            auto bigger = font->withSize(fitted->pointSize() + 1);
            EXPECT_GT(TextLayout::measure(text, *bigger).width, c.width);
        }
    }
}

// The search as it was: one whole point at a time downwards, measuring the
// whole text each time. The bisection must choose what it chose.
float sizeChosenOneStepAtATime(std::string_view text, const Font& font, float width, float minimumSize)
{
    float size = font.pointSize();
    if (TextLayout::measure(text, font).width <= width || minimumSize >= size)
        return size;
    float floorSize = std::max(minimumSize, Font::minimumPointSize);
    for (float candidate = std::ceil(size) - 1; candidate > floorSize; candidate -= 1) {
        if (TextLayout::measure(text, *font.withSize(candidate)).width <= width)
            return candidate;
    }
    return floorSize;
}

TEST(LabelTest, ShrinkingChoosesTheSameSizeAsTheStepwiseSearch)
{
    const char* texts[] = {"Sponsored", "Sound packs for your board", "Swipe for more", "Ads by Adwick",
        "Demo Web: the news, maps and videos you like, in one place.", "Zürich · Ærø · Ελλάδα · 日本語のテキスト",
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"};
    const float sizes[] = {11, 14, 15.5f, 17, 24};
    const float widths[] = {30, 120, 225, 320};
    const float minimums[] = {0, 8, 10.5f};
    int compared = 0, shrunk = 0;
    for (const char* text : texts) {
        for (float size : sizes) {
            auto font = Font::systemFont(size);
            for (float width : widths) {
                for (float minimum : minimums) {
                    float expected = sizeChosenOneStepAtATime(text, *font, width, minimum);
                    float chosen = Label::fontFittingWidth(text, font, width, minimum)->pointSize();
                    ASSERT_EQ(chosen, expected) << text << " at " << size << " in " << width << " down to " << minimum;
                    ++compared;
                    shrunk += chosen < size;
                }
            }
        }
    }
    EXPECT_EQ(compared, 8 * 5 * 4 * 3);
    EXPECT_GT(shrunk, compared / 3) << "the table must exercise the search, not only texts that fit";
}

// A kilobyte at the largest size with no minimum, as hostile markup asks:
// the text is measured a handful of times and only as far as one line goes,
// and the size is the one the stepwise search finds.
TEST(LabelTest, AHugeTextShrinksToTheMinimumQuickly)
{
    std::string text;
    while (text.size() < 1024)
        text += "hostile ";
    auto font = Font::systemFont(144);
    float expected = sizeChosenOneStepAtATime(text, *font, 320, 0);
    EXPECT_EQ(Label::fontFittingWidth(text, font, 320, 0)->pointSize(), expected);
    auto label = Label::create({0, 0, 320, 48});
    label->setFont(font);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(0);
    label->setText(text);
    EXPECT_EQ(label->fittingFont()->pointSize(), expected);
}

TEST(LabelTest, OnlySingleLineLabelsThatAskForItShrink)
{
    auto label = Label::create({0, 0, 80, 30});
    label->setFont(Font::systemFont(17));
    label->setText("A rather long label text");
    label->setMinimumFontSize(8);
    EXPECT_EQ(label->fittingFont()->pointSize(), 17);
    label->setAdjustsFontSizeToFitWidth(true);
    EXPECT_LT(label->fittingFont()->pointSize(), 17);
    label->setNumberOfLines(2);
    EXPECT_EQ(label->fittingFont()->pointSize(), 17);
}

}  // namespace
