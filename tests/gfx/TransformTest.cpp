#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Transform3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using platform::AffineTransform;
using platform::Point;
using platform::Rect;
using platform::Transform3D;

namespace {

constexpr double pi = std::numbers::pi;

void expectNear(const Transform3D& actual, const Transform3D& expected, float tolerance = 1e-5f)
{
    auto a = actual.elements(), e = expected.elements();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], e[i], tolerance) << "element " << i;
}

void expectNear(Point actual, Point expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace

TEST(TransformTest, AffineCompositionOrderAndInversion)
{
    // The markup's six numbers 2, 0, 0, 2, 5, 7: scale by two, then move by (5, 7).
    AffineTransform t(2, 0, 0, 2, 5, 7);
    EXPECT_EQ(t.apply(Point(1, 1)), Point(7, 9));
    EXPECT_EQ(t.apply(platform::Size(3, 4)), platform::Size(6, 8));
    EXPECT_EQ(t.apply(Rect(0, 0, 10, 10)), Rect(5, 7, 20, 20));

    // translated() applies the translation first; concatenated() applies the receiver first.
    EXPECT_EQ(AffineTransform::makeScale(2, 2).translated(1, 0).apply(Point()), Point(2, 0));
    EXPECT_EQ(AffineTransform::makeScale(2, 2).concatenated(AffineTransform::makeTranslation(1, 0)).apply(Point()),
              Point(1, 0));
    // Positive rotation turns clockwise on the y-down screen: +x goes to +y.
    expectNear(AffineTransform::makeRotation(pi / 2).apply(Point(1, 0)), Point(0, 1));

    AffineTransform messy = AffineTransform::makeRotation(0.3).scaled(1.5f, 0.5f).translated(10, -4);
    auto inverse = messy.inverse();
    ASSERT_TRUE(inverse);
    expectNear(inverse->apply(messy.apply(Point(3, 8))), Point(3, 8));
    expectNear(messy.concatenated(*inverse).apply(Point(12, -7)), Point(12, -7));

    AffineTransform singular = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(singular.inverse());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(TransformTest, ThreeDimensionalConcatenationAndInversion)
{
    Transform3D t = Transform3D::makeRotation(0.7, 1, 2, 3).scaled(2, 3, 4).translated(5, 6, 7);
    auto inverse = t.inverse();
    ASSERT_TRUE(inverse);
    expectNear(t.concatenated(*inverse), Transform3D::identity());
    expectNear(inverse->concatenated(t), Transform3D::identity());

    EXPECT_FALSE(Transform3D::makeScale(1, 0, 1).inverse());
    EXPECT_EQ(Transform3D::makeRotation(1, 0, 0, 0), Transform3D::identity());

    // The 2-D rotation embedded in 3-D is the same map.
    Transform3D aroundZ = Transform3D::makeRotation(0.4, 0, 0, 1);
    EXPECT_TRUE(aroundZ.isAffine());
    expectNear(Transform3D::makeAffine(aroundZ.affinePart()), aroundZ);
    expectNear(aroundZ.project(Point(5, 0)).value(), AffineTransform::makeRotation(0.4).apply(Point(5, 0)));
}

TEST(TransformTest, ProjectionWithPerspective)
{
    // Half a turn about y with the eye 500 points away, as a flip shows its
    // midpoint-ish frame: x shrinks towards the centre and the near edge grows.
    Transform3D flip = Transform3D::makeRotation(pi / 4, 0, 1, 0).concatenated(Transform3D::makePerspective(500));
    // After the rotation a point (x, y, 0) sits at z = -x·sin(π/4) (the right
    // edge turns away); w = 1 - z/500.
    auto expected = [](Point p) {
        double c = std::cos(pi / 4), s = std::sin(pi / 4);
        double w = 1 + (p.x * s) / 500;
        return Point(float(p.x * c / w), float(p.y / w));
    };
    for (Point p : {Point(0, 0), Point(100, 50), Point(-100, 50), Point(160, -24)}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        expectNear(flip.project(p).value(), expected(p), 1e-3f);
    }
    EXPECT_EQ(flip.project(Point(0, 0)), Point(0, 0));
    // The edge turned towards the viewer comes out taller than the far one.
    Rect projected = flip.project(Rect(-100, -50, 200, 100));
    EXPECT_GT(projected.height(), 100);

    // Points at or behind the eye have no projection.
    Transform3D edgeOn = Transform3D::makeRotation(pi / 2, 0, 1, 0).concatenated(Transform3D::makePerspective(100));
    EXPECT_FALSE(edgeOn.project(Point(-100.5f, 0)));
    EXPECT_TRUE(edgeOn.project(Rect(-150, 0, 300, 10)).isNull());
    EXPECT_TRUE(edgeOn.project(Point(100, 0)));
}

TEST(TransformTest, InterpolationTurnsRatherThanCollapses)
{
    Transform3D from = Transform3D::makePerspective(800);
    Transform3D to = Transform3D::makeRotation(pi, 0, 1, 0).concatenated(Transform3D::makePerspective(800));
    expectNear(Transform3D::interpolate(from, to, 0.5),
               Transform3D::makeRotation(pi / 2, 0, 1, 0).concatenated(Transform3D::makePerspective(800)));
    expectNear(Transform3D::interpolate(from, to, 0.25),
               Transform3D::makeRotation(pi / 4, 0, 1, 0).concatenated(Transform3D::makePerspective(800)));

    Transform3D a = Transform3D::makeScale(2, 2, 1).translated(10, 0, 0);
    Transform3D b = Transform3D::makeScale(4, 4, 1).translated(30, 20, 0);
    expectNear(Transform3D::interpolate(a, b, 0.5), Transform3D::interpolateComponents(a, b, 0.5), 1e-4f);
    expectNear(Transform3D::interpolate(a, a, 0.3), a);

    // A singular end falls back to mixing the components.
    Transform3D flat = Transform3D::makeScale(0, 1, 1);
    expectNear(Transform3D::interpolate(flat, b, 0.5), Transform3D::interpolateComponents(flat, b, 0.5));
}
