/*
 * Checks that NumberText writes and reads doubles with a decimal point while a comma-decimal
 * locale is active. The locale comes from CommaDecimalLocale, so any call that follows the C
 * library's locale would show a comma and fail.
 */
#include "platform/core/NumberText.h"

#include "CommaDecimalLocale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using platform::NumberText;

// Under a locale with a decimal comma, which the C library would follow.
TEST(NumberTextTest, WritesAndReadsWithAPointUnderAnyLocale)
{
    testing_support::CommaDecimalLocale comma;
    comma.use();
    EXPECT_EQ(NumberText::fixed(48.8580934, 6), "48.858093");
    EXPECT_EQ(NumberText::fixed(-7.25, 3), "-7.250");
    // 2.5 rounds to "2": halfway cases go to the even digit, as printf does.
    EXPECT_EQ(NumberText::fixed(2.5, 0), "2");
    EXPECT_EQ(NumberText::fixed(1e20, 2), "100000000000000000000.00");
    EXPECT_EQ(NumberText::fixed(1.0000004, 6), "1.000000");
    EXPECT_EQ(NumberText::fixed(-0.0, 1), "-0.0");
    EXPECT_EQ(NumberText::shortest(0.1), "0.1");
    EXPECT_EQ(NumberText::shortest(1e300), "1e+300");

    // Only the whole text in point notation parses: overflow gives a signed infinity, underflow
    // gives zero, and a comma, empty text, a leading space, trailing characters or hex form give
    // nullopt.
    const std::pair<const char*, std::optional<double>> reads[] = {
        {"2.5", 2.5}, {"-0.125", -0.125}, {"1e3", 1000.0}, {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()}, {"1e-999", 0.0},
        {"2,5", std::nullopt}, {"", std::nullopt}, {" 1", std::nullopt}, {"1x", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : reads)
        EXPECT_EQ(NumberText::parseDouble(text), expected) << text;
}
