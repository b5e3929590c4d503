#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Size.h"

#include <span>

namespace platform {

// An origin and a size in points, y growing downwards. A rectangle with a
// negative width or height stands for the same area as its standardized form;
// the edge queries and set operations all work on that form. The null
// rectangle is what an intersection of disjoint rectangles gives: it is empty
// and neutral for union.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin_, Size size_) : origin(origin_), size(size_) {}
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}

    static constexpr Rect zero() { return {}; }
    static Rect null();
    bool isNull() const;

    float x() const { return origin.x; }
    float y() const { return origin.y; }
    float width() const { return size.width; }
    float height() const { return size.height; }

    float minX() const;
    float midX() const;
    float maxX() const;
    float minY() const;
    float midY() const;
    float maxY() const;
    Point center() const { return {midX(), midY()}; }

    // True for the null rectangle and for a zero width or height.
    bool isEmpty() const;
    Rect standardized() const;

    // Half-open: the minimum edges belong to the rectangle, the maximum ones do not.
    bool contains(Point) const;
    bool contains(const Rect&) const;
    bool intersects(const Rect&) const;

    Rect united(const Rect&) const;
    Rect intersected(const Rect&) const;
    // Positive amounts shrink the rectangle on both sides; a rectangle inset
    // past its own size becomes null.
    Rect inset(float dx, float dy) const;
    Rect offset(float dx, float dy) const;
    // The smallest rectangle with integral edges that contains this one.
    Rect integral() const;

    bool operator==(const Rect&) const = default;

    // The smallest rectangle holding every point; null for none.
    static Rect enclosing(std::span<const Point>);
    static Rect interpolate(const Rect& from, const Rect& to, double progress);
};

}  // namespace platform
