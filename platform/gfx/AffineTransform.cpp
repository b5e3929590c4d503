/*
 * Builds, combines, inverts and applies 2-D affine maps held as six floats. The make… factories
 * return basic maps; translated, scaled and rotated each put one of them in front of this map
 * through concatenated, which multiplies in double and narrows back to float. inverse feeds
 * inverted, and the apply overloads map points, vectors and rect bounds.
 */
#include "platform/gfx/AffineTransform.h"

#include <cmath>

namespace platform {

AffineTransform AffineTransform::makeTranslation(float dx, float dy)
{
    return {1, 0, 0, 1, dx, dy};
}

AffineTransform AffineTransform::makeScale(float sx, float sy)
{
    return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(double angle)
{
    float s = float(std::sin(angle));
    float c = float(std::cos(angle));
    // (1, 0) maps to (cos, sin), so an angle of π/2 sends it to (0, 1).
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::translated(float dx, float dy) const
{
    return makeTranslation(dx, dy).concatenated(*this);
}

// The new step goes on the left, so it acts first: identity.translated(5, 0).scaled(2, 2) is {2,
// 0, 0, 2, 5, 0} and maps (1, 0) to (2, 0) and then to (7, 0).
AffineTransform AffineTransform::scaled(float sx, float sy) const
{
    return makeScale(sx, sy).concatenated(*this);
}

AffineTransform AffineTransform::rotated(double angle) const
{
    return makeRotation(angle).concatenated(*this);
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    // Computed in double so long chains of small steps do not drift.
    double ra = double(a) * t.a + double(b) * t.c;
    double rb = double(a) * t.b + double(b) * t.d;
    double rc = double(c) * t.a + double(d) * t.c;
    double rd = double(c) * t.b + double(d) * t.d;
    double rtx = double(tx) * t.a + double(ty) * t.c + t.tx;
    double rty = double(tx) * t.b + double(ty) * t.d + t.ty;
    return {float(ra), float(rb), float(rc), float(rd), float(rtx), float(rty)};
}

double AffineTransform::determinant() const
{
    return double(a) * d - double(b) * c;
}

std::optional<AffineTransform> AffineTransform::inverse() const
{
    double det = determinant();
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    // The 2×2 part is the adjugate over the determinant, and the translation is the old one sent
    // back through it: a translation by (5, 3) inverts to {1, 0, 0, 1, −5, −3}.
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double itx = -(tx * ia + ty * ic);
    double ity = -(tx * ib + ty * id);
    AffineTransform r {float(ia), float(ib), float(ic), float(id), float(itx), float(ity)};
    // A determinant that is finite in double can still give entries beyond float's range; after
    // narrowing they are infinite and the map counts as singular.
    for (float v : {r.a, r.b, r.c, r.d, r.tx, r.ty}) {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    return r;
}

AffineTransform AffineTransform::inverted() const
{
    return inverse().value_or(*this);
}

Point AffineTransform::apply(Point p) const
{
    return {float(double(a) * p.x + double(c) * p.y + tx), float(double(b) * p.x + double(d) * p.y + ty)};
}

Size AffineTransform::apply(Size s) const
{
    return {float(double(a) * s.width + double(c) * s.height), float(double(b) * s.width + double(d) * s.height)};
}

Rect AffineTransform::apply(const Rect& r) const
{
    if (r.isNull())
        return r;
    const Point corners[] = {apply(Point(r.minX(), r.minY())), apply(Point(r.maxX(), r.minY())),
                             apply(Point(r.minX(), r.maxY())), apply(Point(r.maxX(), r.maxY()))};
    // A quarter turn of (0, 0, 2, 1) puts the corners at about x −1…0 and y 0…2, and the result
    // encloses them.
    return Rect::enclosing(corners);
}

AffineTransform AffineTransform::interpolate(const AffineTransform& f, const AffineTransform& t, double p)
{
    // progress is not clamped, so values outside 0…1 extrapolate.
    auto mix = [p](float x, float y) { return float(x + (double(y) - x) * p); };
    return {mix(f.a, t.a), mix(f.b, t.b), mix(f.c, t.c), mix(f.d, t.d), mix(f.tx, t.tx), mix(f.ty, t.ty)};
}

}  // namespace platform
