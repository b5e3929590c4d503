#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"

#include <optional>

namespace platform {

// A 2-D affine map in row-vector form: a point (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty). Composition follows the phone's rules:
// `t.translated(dx, dy)` translates first and then applies t, and
// `t1.concatenated(t2)` applies t1 first and then t2.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(float dx, float dy);
    static AffineTransform makeScale(float sx, float sy);
    // Positive angles (radians) turn clockwise on the y-down screen.
    static AffineTransform makeRotation(double angle);

    bool isIdentity() const { return *this == AffineTransform(); }

    AffineTransform translated(float dx, float dy) const;
    AffineTransform scaled(float sx, float sy) const;
    AffineTransform rotated(double angle) const;
    AffineTransform concatenated(const AffineTransform& then) const;

    double determinant() const;
    // Nothing when the map is singular (or not finite).
    std::optional<AffineTransform> inverse() const;
    // The inverse, or this transform unchanged when there is none.
    AffineTransform inverted() const;

    Point apply(Point) const;
    // Sizes are vectors: the translation does not move them.
    Size apply(Size) const;
    // The bounding box of the transformed corners.
    Rect apply(const Rect&) const;

    bool operator==(const AffineTransform&) const = default;

    // Component by component; good for animating translations and scales.
    static AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double progress);
};

}  // namespace platform
