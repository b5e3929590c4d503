#pragma once

namespace platform {

// A width and height in points. Negative or zero sizes are representable
// (markup may give them); consumers treat them as empty.
struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float width_, float height_) : width(width_), height(height_) {}

    static constexpr Size zero() { return {}; }

    constexpr bool isEmpty() const { return !(width > 0) || !(height > 0); }
    constexpr Size operator*(float factor) const { return {width * factor, height * factor}; }
    constexpr bool operator==(const Size&) const = default;

    static Size interpolate(Size from, Size to, double progress);
};

}  // namespace platform
