#pragma once

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

#include <array>
#include <optional>

namespace platform {

// A 4×4 homogeneous transform of layers in row-vector form: a point
// (x, y, z, 1) times the matrix. Translation sits in m41…m43; perspective is
// set by m34 = -1/eyeDistance. Composition follows the same rules as
// AffineTransform: `a.concatenated(b)` applies a first, then b.
struct Transform3D {
    float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    float m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    // The sixteen fields in row order (element k is the k-th field).
    static Transform3D fromElements(const std::array<float, 16>&);
    std::array<float, 16> elements() const;

    static Transform3D makeTranslation(float tx, float ty, float tz);
    static Transform3D makeScale(float sx, float sy, float sz);
    // Rotation by angle (radians) about the axis (x, y, z); a zero axis gives identity.
    static Transform3D makeRotation(double angle, float x, float y, float z);
    // The perspective a viewer at eyeDistance points in front of the plane sees.
    static Transform3D makePerspective(float eyeDistance);
    static Transform3D makeAffine(const AffineTransform&);

    bool isIdentity() const;
    // True when the transform keeps z = 0 points in the plane with no perspective.
    bool isAffine() const;
    // The x/y part; exact when isAffine().
    AffineTransform affinePart() const;

    Transform3D translated(float tx, float ty, float tz) const;
    Transform3D scaled(float sx, float sy, float sz) const;
    Transform3D rotated(double angle, float x, float y, float z) const;
    Transform3D concatenated(const Transform3D& then) const;

    std::optional<Transform3D> inverse() const;
    // The inverse, or this transform unchanged when it is singular.
    Transform3D inverted() const;

    // Projects the plane point (x, y, 0) to the screen with the perspective
    // divide. Nothing when it lands at or behind the eye (w ≤ 0).
    std::optional<Point> project(Point) const;
    // Bounding box of the projected corners; null when a corner is behind the eye.
    Rect project(const Rect&) const;

    bool operator==(const Transform3D&) const = default;

    // Interpolates as the compositor animates: decomposed into translation,
    // scale, skew, rotation (spherical) and perspective; falls back to
    // component-wise mixing when either end cannot be decomposed.
    static Transform3D interpolate(const Transform3D& from, const Transform3D& to, double progress);
    static Transform3D interpolateComponents(const Transform3D& from, const Transform3D& to, double progress);
};

}  // namespace platform
