/*
 * Checks platform::Rect geometry. The first test covers union, intersection and overlap, including
 * the null rectangle as an identity for union and negative sizes treated as their standardized
 * form. The second test covers inset, offset, point and rectangle containment, and integral
 * rounding.
 */
#include "platform/gfx/Rect.h"

#include <gtest/gtest.h>

using platform::Point;
using platform::Rect;

TEST(RectTest, SetOperations)
{
    Rect a(0, 0, 100, 50);
    Rect b(50, 25, 100, 100);
    EXPECT_EQ(a.united(b), Rect(0, 0, 150, 125));
    // The overlap runs over x 50–100 and y 25–50, which gives 50×25.
    EXPECT_EQ(a.intersected(b), Rect(50, 25, 50, 25));
    EXPECT_TRUE(a.intersects(b));

    Rect far(200, 200, 10, 10);
    // A disjoint intersection is both null and empty.
    EXPECT_TRUE(a.intersected(far).isNull());
    EXPECT_TRUE(a.intersected(far).isEmpty());
    EXPECT_FALSE(a.intersects(far));
    // Edge-sharing rectangles touch but do not overlap.
    EXPECT_FALSE(a.intersects(Rect(100, 0, 10, 10)));
    EXPECT_EQ(Rect::null().united(far), far);
    EXPECT_EQ(far.united(Rect::null()), far);

    // Negative sizes stand for their standardized rectangle.
    Rect flipped(100, 50, -100, -50);
    EXPECT_EQ(flipped.standardized(), a);
    EXPECT_EQ(flipped.united(a), a);
    EXPECT_EQ(flipped.minX(), 0);
    EXPECT_EQ(flipped.maxY(), 50);
}

TEST(RectTest, InsetOffsetContains)
{
    Rect r(10, 20, 100, 50);
    EXPECT_EQ(r.inset(5, 10), Rect(15, 30, 90, 30));
    EXPECT_EQ(r.inset(-5, -5), Rect(5, 15, 110, 60));
    // An inset of 60 from each side of a 100-wide rect leaves a width of −20, which yields the
    // null rectangle rather than a negative width.
    EXPECT_TRUE(r.inset(60, 0).isNull());
    EXPECT_EQ(r.offset(-10, 5), Rect(0, 25, 100, 50));

    struct Case {
        Point point;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true}, {{109.9f, 69.9f}, true}, {{110, 20}, false}, {{10, 70}, false}, {{9.99f, 30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(r.contains(c.point), c.inside);
    }
    EXPECT_TRUE(r.contains(Rect(10, 20, 100, 50)));
    EXPECT_FALSE(r.contains(Rect(10, 20, 101, 50)));
    // A zero-width rect contains no point, not even its own origin.
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point(0, 0)));
    // integral() widens outward: 0.5 and 0.25 floor to 0, and the maximum edges 10.5 and 10.25
    // round up to 11.
    EXPECT_EQ(Rect(0.5f, 0.25f, 10, 10).integral(), Rect(0, 0, 11, 11));
}
