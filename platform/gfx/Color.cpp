/*
 * Clamps colour components for drawing, packs them as premultiplied ARGB bytes and blends two
 * colours component by component.
 */
#include "platform/gfx/Color.h"

#include <cmath>

namespace platform {

static float clampUnit(float v)
{
    if (!(v > 0))
        return 0;  // also NaN
    return v < 1 ? v : 1;
}

Color Color::clamped() const
{
    return {clampUnit(red), clampUnit(green), clampUnit(blue), clampUnit(alpha)};
}

uint32_t Color::premultipliedARGB32() const
{
    Color c = clamped();
    auto byte = [](double v) { return uint32_t(std::lround(v * 255.0)); };
    // (1, 0.5, 0, 0.5) packs to 0x80804000: 127.5 and 63.75 round to 128 and 64.
    return byte(c.alpha) << 24 | byte(double(c.red) * c.alpha) << 16 | byte(double(c.green) * c.alpha) << 8
        | byte(double(c.blue) * c.alpha);
}

Color Color::interpolate(const Color& f, const Color& t, double p)
{
    // progress is not clamped, so values outside 0…1 extrapolate.
    auto mix = [p](float x, float y) { return float(x + (double(y) - x) * p); };
    return {mix(f.red, t.red), mix(f.green, t.green), mix(f.blue, t.blue), mix(f.alpha, t.alpha)};
}

}  // namespace platform
