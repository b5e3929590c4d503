/*
 * Distance and linear blending of points, both computed in double from the float components and
 * rounded back to float only for the returned point.
 */
#include "platform/gfx/Point.h"

#include <cmath>

namespace platform {

double Point::distanceTo(Point other) const
{
    return std::hypot(double(other.x) - x, double(other.y) - y);
}

Point Point::interpolate(Point from, Point to, double progress)
{
    return {float(from.x + (double(to.x) - from.x) * progress), float(from.y + (double(to.y) - from.y) * progress)};
}

}  // namespace platform
