#pragma once

namespace platform {

// A location in points. Components are 32-bit floats like the rest of the
// phone's geometry; arithmetic that needs more precision happens in double.
struct Point {
    float x = 0;
    float y = 0;

    constexpr Point() = default;
    constexpr Point(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Point zero() { return {}; }

    constexpr Point translated(float dx, float dy) const { return {x + dx, y + dy}; }
    constexpr Point operator+(Point other) const { return {x + other.x, y + other.y}; }
    constexpr Point operator-(Point other) const { return {x - other.x, y - other.y}; }
    constexpr Point operator*(float factor) const { return {x * factor, y * factor}; }
    constexpr bool operator==(const Point&) const = default;

    double distanceTo(Point other) const;
    static Point interpolate(Point from, Point to, double progress);
};

}  // namespace platform
