/*
 * Checks that Color keeps its components as given, even out of range, and limits them to 0…1 only
 * through clamped(), where NaN becomes 0. It also covers the helper constructors and premultiplied
 * ARGB packing.
 */
#include "platform/gfx/Color.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Color;

TEST(ColorTest, ComponentsAreKeptAndClampedOnlyForDrawing)
{
    Color wild(255, -1, 0.5f, 2);
    EXPECT_EQ(wild.red, 255);
    EXPECT_EQ(wild.green, -1);
    EXPECT_EQ(wild.clamped(), Color(1, 0, 0.5f, 1));
    EXPECT_EQ(Color(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1).clamped(), Color(0, 0, 0, 1));

    EXPECT_EQ(Color::fromWhite(0.4f), Color(0.4f, 0.4f, 0.4f, 1));
    EXPECT_EQ(Color::clear().alpha, 0);
    EXPECT_EQ(Color(1, 0, 0).withAlpha(0.5f), Color(1, 0, 0, 0.5f));

    EXPECT_EQ(Color(1, 0, 0, 1).premultipliedARGB32(), 0xffff0000u);
    // Premultiplying scales each channel by the alpha of 0.5, giving 0x80 in all four bytes.
    EXPECT_EQ(Color(1, 1, 1, 0.5f).premultipliedARGB32(), 0x80808080u);
    // Packing clamps first: blue 0.5 becomes 0x80 and alpha becomes ff.
    EXPECT_EQ(wild.premultipliedARGB32(), 0xffff0080u);
    EXPECT_EQ(Color::interpolate(Color::black(), Color::white(), 0.5), Color(0.5f, 0.5f, 0.5f, 1));
}
