#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/Label.h"

#include <gtest/gtest.h>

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
