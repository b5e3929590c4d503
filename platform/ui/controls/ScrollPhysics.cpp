/*
 * Turns the release of a scroll view into a Motion (a start, an end, a duration and a curve) and
 * evaluates it over time. deceleration coasts each axis by its velocity times the time constant,
 * or springs back to the edge from past it. paging snaps each axis to a page. progress and
 * position then give the point at any elapsed time, ending exactly on the target.
 */
#include "platform/ui/controls/ScrollPhysics.h"

#include <algorithm>
#include <cmath>

namespace platform {

Point ScrollPhysics::maximumOffset(Size content, Size bounds)
{
    // When content is smaller than the bounds this gives 0, so that axis cannot scroll.
    return {std::max(0.0f, content.width - bounds.width), std::max(0.0f, content.height - bounds.height)};
}

Point ScrollPhysics::clampOffset(Point offset, Size content, Size bounds)
{
    Point maximum = maximumOffset(content, bounds);
    return {std::clamp(offset.x, 0.0f, maximum.x), std::clamp(offset.y, 0.0f, maximum.y)};
}

float ScrollPhysics::rubberBand(float overshoot, float dimension)
{
    if (dimension <= 0 || overshoot == 0)
        return 0;
    constexpr float stiffness = 0.55f;
    // Near the edge the content moves about 0.55 points per point dragged. An overshoot equal to a
    // dimension of 100 shows 100 × (1 − 1/1.55) ≈ 35.5. The result approaches dimension but never
    // reaches it.
    float magnitude = (1 - 1 / (std::fabs(overshoot) * stiffness / dimension + 1)) * dimension;
    return overshoot < 0 ? -magnitude : magnitude;
}

int ScrollPhysics::targetPage(float offset, float velocity, float pageSize, int startPage, int pageCount)
{
    if (pageSize <= 0 || pageCount <= 0)
        return 0;
    float position = offset / pageSize;
    int page;
    // With pages of 320 and an offset of 400, position is 1.25: a release at 300 goes to page 2,
    // and a slow one goes to page 1.
    if (velocity >= PageFlickVelocity)
        page = int(std::floor(position)) + 1;
    else if (velocity <= -PageFlickVelocity)
        page = int(std::ceil(position)) - 1;
    else
        page = int(std::lround(position));
    // The page is first limited to one page either side of the start page, then to pages that
    // exist.
    page = std::clamp(page, startPage - 1, startPage + 1);
    return std::clamp(page, 0, pageCount - 1);
}

namespace {

float decayAxis(float offset, float velocity, float maximum, double* duration)
{
    float from = offset;
    if (offset < 0 || offset > maximum) {
        // Released past an edge: spring back to it.
        *duration = std::max(*duration, ScrollPhysics::BounceBackDuration);
        return std::clamp(offset, 0.0f, maximum);
    }
    if (std::fabs(velocity) < ScrollPhysics::MinimumVelocity || maximum <= 0)
        return from;
    // A velocity of 1000 coasts 325 points before clamping. The time to come within RestDistance
    // is 0.325 × ln(650) ≈ 2.1 s, kept between 0.1 and 3 s.
    float distance = float(velocity * ScrollPhysics::DecelerationTimeConstant);
    float to = std::clamp(from + distance, 0.0f, maximum);
    float travelled = std::fabs(to - from);
    if (travelled > ScrollPhysics::RestDistance) {
        double t = ScrollPhysics::DecelerationTimeConstant * std::log(std::fabs(distance) / ScrollPhysics::RestDistance);
        *duration = std::max(*duration, std::clamp(t, 0.1, 3.0));
    }
    return to;
}

}  // namespace

ScrollPhysics::Motion ScrollPhysics::deceleration(Point offset, Point velocity, Size content, Size bounds)
{
    Point maximum = maximumOffset(content, bounds);
    Motion motion;
    motion.from = offset;
    motion.curve = Curve::Decay;
    motion.to = {decayAxis(offset.x, velocity.x, maximum.x, &motion.duration),
        decayAxis(offset.y, velocity.y, maximum.y, &motion.duration)};
    // A release past an edge eases out rather than decaying.
    bool outside = offset != clampOffset(offset, content, bounds);
    if (outside)
        motion.curve = Curve::EaseOut;
    if (motion.from == motion.to)
        motion.duration = 0;
    return motion;
}

ScrollPhysics::Motion ScrollPhysics::paging(Point offset, Point velocity, Point startOffset, Size content, Size bounds)
{
    Motion motion;
    motion.from = offset;
    motion.curve = Curve::EaseOut;
    auto axis = [](float offset, float velocity, float start, float contentSize, float pageSize) {
        if (pageSize <= 0)
            return offset;
        // The 0.001 keeps float noise from adding a page: content of 960 with pages of 320 gives
        // 3.
        int pages = std::max(1, int(std::ceil(contentSize / pageSize - 0.001f)));
        int startPage = int(std::lround(start / pageSize));
        return float(targetPage(offset, velocity, pageSize, startPage, pages)) * pageSize;
    };
    motion.to = {axis(offset.x, velocity.x, startOffset.x, content.width, bounds.width),
        axis(offset.y, velocity.y, startOffset.y, content.height, bounds.height)};
    // The last page may be only partly filled, so its offset is clamped to the maximum. Content of
    // 800 with pages of 320 lands at 480, not 640.
    motion.to = clampOffset(motion.to, content, bounds);
    motion.duration = motion.from == motion.to ? 0 : PagingDuration;
    return motion;
}

double ScrollPhysics::progress(const Motion& motion, double elapsed)
{
    // A motion with no duration, or whose time is up, reports 1.
    if (motion.duration <= 0 || elapsed >= motion.duration)
        return 1;
    double t = std::max(0.0, elapsed / motion.duration);
    switch (motion.curve) {
    case Curve::EaseOut:
        return 1 - std::pow(1 - t, 3);
    case Curve::EaseInOut:
        return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case Curve::Decay: {
        // Exponential decay of the velocity, scaled so the motion lands on its
        // end exactly when its time is up.
        double k = motion.duration / DecelerationTimeConstant;
        return (1 - std::exp(-t * k)) / (1 - std::exp(-k));
    }
    }
    return 1;
}

Point ScrollPhysics::position(const Motion& motion, double elapsed)
{
    // Once the time is up, the end point is returned exactly rather than computed through
    // progress.
    if (elapsed >= motion.duration)
        return motion.to;
    float p = float(progress(motion, elapsed));
    return {motion.from.x + (motion.to.x - motion.from.x) * p, motion.from.y + (motion.to.y - motion.from.y) * p};
}

}  // namespace platform
