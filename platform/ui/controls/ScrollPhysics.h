#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Size.h"

namespace platform {

// The motion of a scroll view as pure functions of offsets, velocities and
// time, so that it can be reasoned about (and tested) without touches.
class ScrollPhysics {
public:
    // Fingers must move this far before a touch becomes a drag.
    static constexpr float DragThreshold = 10;
    // Content touches wait this long for a drag to start before they are delivered.
    static constexpr double ContentTouchDelay = 0.15;
    // Velocity decays as exp(-t / DecelerationTimeConstant).
    static constexpr double DecelerationTimeConstant = 0.325;
    // Motion ends when it is this close to its resting point.
    static constexpr float RestDistance = 0.5f;
    // Slower releases than this (points per second) do not coast.
    static constexpr float MinimumVelocity = 20;
    // A release at least this fast goes on to the next page.
    static constexpr float PageFlickVelocity = 250;
    static constexpr double PagingDuration = 0.3;
    static constexpr double BounceBackDuration = 0.35;
    static constexpr double AnimatedScrollDuration = 0.3;
    // Velocity is measured over the last stretch of the drag.
    static constexpr double VelocityWindow = 0.1;

    enum class Curve { EaseOut, EaseInOut, Decay };

    struct Motion {
        Point from;
        Point to;
        double duration = 0;
        Curve curve = Curve::EaseOut;
        bool isEmpty() const { return duration <= 0 || from == to; }
    };

    // The largest offset at which content still fills the bounds.
    static Point maximumOffset(Size contentSize, Size boundsSize);
    static Point clampOffset(Point offset, Size contentSize, Size boundsSize);
    // Where content dragged `overshoot` points past its edge is shown: the
    // further out, the stiffer it gets; never more than `dimension`.
    static float rubberBand(float overshoot, float dimension);

    // The page a release settles on: the nearest one, or the next one in the
    // direction of a fast release, never more than one page from where the
    // drag started and always within the content.
    static int targetPage(float offset, float velocity, float pageSize, int startPage, int pageCount);

    // The coast after a release at `velocity` (points per second of offset);
    // empty when there is nothing to do.
    static Motion deceleration(Point offset, Point velocity, Size contentSize, Size boundsSize);
    static Motion paging(Point offset, Point velocity, Point startOffset, Size contentSize, Size boundsSize);

    // The fraction 0…1 of the way covered at `elapsed` seconds.
    static double progress(const Motion&, double elapsed);
    static Point position(const Motion&, double elapsed);
};

}  // namespace platform
