/*
 * Checks that a delegate overriding only publisherId leaves every other answer unset, that a
 * delegate answering with an empty optional is told apart from that, and that answerOr falls back
 * to the given default in both cases.
 */
#include "ads/core/AdwickDelegate.h"

#include <gtest/gtest.h>

namespace {

struct MinimalHost : AdwickDelegate {
    std::string publisherId() override { return "pub"; }
};

// Answers adBackgroundColor with an empty inner value, so the outer optional is set while the
// colour inside it is not.
struct NilAnsweringHost : MinimalHost {
    NullableAnswer<platform::Color> adBackgroundColor() override { return std::optional<platform::Color>(); }
    Answer<bool> mayAskForLocation() override { return false; }
};

}  // namespace

TEST(AdwickDelegateTest, UnansweredAndNilAnswersAreDistinctAndBothGetTheDefault)
{
    MinimalHost minimal;
    NilAnsweringHost nil;
    EXPECT_FALSE(minimal.adBackgroundColor().has_value());
    ASSERT_TRUE(nil.adBackgroundColor().has_value());
    EXPECT_FALSE(nil.adBackgroundColor()->has_value());

    auto background = AdwickDelegate::defaultAdBackgroundColor();
    EXPECT_EQ(AdwickDelegate::answerOr(minimal.adBackgroundColor(), background), background);
    EXPECT_EQ(AdwickDelegate::answerOr(nil.adBackgroundColor(), background), background);
    EXPECT_FLOAT_EQ(background.red, 0.443f);
    EXPECT_FLOAT_EQ(background.green, 0.514f);
    EXPECT_FLOAT_EQ(background.blue, 0.631f);
    EXPECT_EQ(AdwickDelegate::answerOr(minimal.primaryTextColor(), AdwickDelegate::defaultPrimaryTextColor()), platform::Color::white());
    EXPECT_FALSE(AdwickDelegate::answerOr(minimal.useGraySpinner(), false));
    EXPECT_FALSE(AdwickDelegate::answerOr(minimal.mayAskForLocation(), false));
    EXPECT_FALSE(minimal.location().has_value());
    EXPECT_FALSE(minimal.useTestAd().has_value());
}
