/*
 * Rectangle geometry on float coordinates. Every edge is read through min/max, so a negative width
 * or height behaves like its standardized form. The null rectangle has a positive-infinite origin
 * and is returned by a disjoint intersection, an over-inset or an empty point list. Union skips
 * it, the other operations pass it through unchanged, and isEmpty reports it as empty.
 */
#include "platform/gfx/Rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// isNull tests only the origin, so any rectangle whose origin is positive infinity on both axes
// counts as null, whatever its size.
Rect Rect::null()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf, 0, 0};
}

bool Rect::isNull() const
{
    return std::isinf(origin.x) && origin.x > 0 && std::isinf(origin.y) && origin.y > 0;
}

// Example: {10, 0, -4, 5} becomes {6, 0, 4, 5}, the same area with the origin at its minimum
// corner.
Rect Rect::standardized() const
{
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// The min/max calls make the edges independent of the sign of the width. midX needs none, because
// origin plus half the width is the centre either way.
float Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
float Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
float Rect::midX() const { return origin.x + size.width * 0.5f; }
float Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
float Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
float Rect::midY() const { return origin.y + size.height * 0.5f; }

bool Rect::isEmpty() const
{
    // A NaN width or height counts as empty.
    return isNull() || size.width == 0 || size.height == 0 || std::isnan(size.width) || std::isnan(size.height);
}

bool Rect::contains(Point p) const
{
    if (isEmpty())
        return false;
    // Example: in {0, 0, 10, 10}, point (0, 0) is inside and (10, 5) is not.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    // An empty but non-null inner rectangle is judged by its edges alone, so a zero-size rectangle
    // inside this one counts as contained.
    if (isEmpty() || other.isNull())
        return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const
{
    return !intersected(other).isEmpty();
}

Rect Rect::united(const Rect& other) const
{
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    float x0 = std::min(minX(), other.minX());
    float y0 = std::min(minY(), other.minY());
    float x1 = std::max(maxX(), other.maxX());
    float y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersected(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    float x0 = std::max(minX(), other.minX());
    float y0 = std::max(minY(), other.minY());
    float x1 = std::min(maxX(), other.maxX());
    float y1 = std::min(maxY(), other.maxY());
    // The negated comparisons also reject NaN edges. Rectangles that only touch give a zero-width
    // result rather than null; isEmpty still reports it as empty, so intersects is false for them.
    if (!(x1 >= x0) || !(y1 >= y0))
        return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::inset(float dx, float dy) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Example: {0, 0, 10, 10} inset by (6, 0) would have width -2 and so becomes null. Negative
    // amounts grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offset(float dx, float dy) const
{
    if (isNull())
        return *this;
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    // Example: minX 0.5 and maxX 2.3 give x 0 and width 3.
    float x0 = std::floor(minX());
    float y0 = std::floor(minY());
    float x1 = std::ceil(maxX());
    float y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::enclosing(std::span<const Point> points)
{
    if (points.empty())
        return null();
    // Seeding with the first point keeps a single point as a zero-size rectangle located at that
    // point.
    float x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::interpolate(const Rect& from, const Rect& to, double progress)
{
    // Origin and size blend separately as stored, so a negative size is blended without
    // standardizing it first.
    return {Point::interpolate(from.origin, to.origin, progress), Size::interpolate(from.size, to.size, progress)};
}

}  // namespace platform
