#pragma once

#include <cstdint>

namespace platform {

// Red, green, blue and alpha, nominally 0…1. Components outside that range are
// kept exactly as given (markup may say 255 and mean it); they are clamped only
// when something is drawn.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    constexpr Color() = default;
    constexpr Color(float red_, float green_, float blue_, float alpha_ = 1)
        : red(red_), green(green_), blue(blue_), alpha(alpha_) {}

    static constexpr Color fromWhite(float white, float alpha = 1) { return {white, white, white, alpha}; }
    static constexpr Color clear() { return {}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }

    constexpr Color withAlpha(float newAlpha) const { return {red, green, blue, newAlpha}; }
    // Every component limited to 0…1 (NaN becomes 0): what reaches the pixels.
    Color clamped() const;
    // Premultiplied 8-bit ARGB as a Cairo image surface stores it.
    uint32_t premultipliedARGB32() const;

    constexpr bool operator==(const Color&) const = default;

    static Color interpolate(const Color& from, const Color& to, double progress);
};

}  // namespace platform
