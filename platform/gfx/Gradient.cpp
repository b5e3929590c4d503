/*
 * Normalises a gradient's stops once, at construction, so drawing can assume them sorted within
 * 0…1.
 */
#include "platform/gfx/Gradient.h"

#include <algorithm>

namespace platform {

Gradient::Gradient(std::vector<Stop> stops) : stops_(std::move(stops))
{
    for (Stop& stop : stops_)
        stop.location = std::clamp(stop.location > 0 ? stop.location : 0.0f, 0.0f, 1.0f);  // NaN becomes 0
    // Stable, so stops at the same location keep the order given.
    std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

Gradient Gradient::between(Color start, Color end)
{
    return Gradient({{0, start}, {1, end}});
}

}  // namespace platform
