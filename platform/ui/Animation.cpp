/*
 * Turns an animation's timing fields into where it stands at a given parent time.
 * effectiveDuration falls back to the subclass's defaultDuration and then to the constant;
 * activeDuration multiplies in autoreversing and repeats. localTime decides whether the parent
 * time falls before, inside or after the run and maps the position through iterationTime.
 * easedProgress divides that by the duration and applies the timing function.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

double Animation::effectiveDuration() const
{
    if (duration_ > 0 && std::isfinite(duration_))
        return duration_;
    double d = defaultDuration();
    return d > 0 && std::isfinite(d) ? d : DefaultDuration;
}

double Animation::activeDuration() const
{
    double count = repeatCount_ > 0 ? double(repeatCount_) : 1.0;  // also NaN
    return effectiveDuration() * (autoreverses_ ? 2 : 1) * count;
}

double Animation::endTime() const
{
    // Only the size of the speed sets when the run ends, and a non-finite speed counts as 1. With
    // begin 1, duration 0.5, autoreversing, repeat 2 and speed -2, the active duration is 2 and
    // the end is 1 + 2/2 = 2.
    double rate = std::isfinite(speed_) ? std::fabs(double(speed_)) : 1.0;
    double begin = std::isfinite(beginTime_) ? beginTime_ : 0;
    if (rate == 0)
        return std::numeric_limits<double>::infinity();
    return begin + activeDuration() / rate;
}

double Animation::iterationTime(double activeTime) const
{
    double d = effectiveDuration();
    double period = d * (autoreverses_ ? 2 : 1);
    double active = activeDuration();
    double offset = std::isfinite(timeOffset_) ? timeOffset_ : 0;
    double t = activeTime + offset;
    // At exactly the end of the run the wrapping below yields 0. Noting the end here lets the step
    // after it hold the last iteration's end instead; a nonzero offset shifts the run, so it never
    // counts as the end.
    bool atEnd = activeTime >= active && offset == 0;
    if (std::isfinite(active)) {
        // With duration 1, autoreversing and repeat 1.5, the period is 2 and the active duration
        // 3. Time 3 wraps to 0, then the end rule sets it to fmod(3, 2) = 1, the top of the
        // forward leg. A negative t, from a negative offset, is moved into 0…active.
        t = std::fmod(t, active);
        if (t < 0)
            t += active;
    }
    double within = std::fmod(t, period);
    if (within < 0)
        within += period;
    // The last instant of a run holds the end of its last iteration, not the
    // start of the next one.
    if (atEnd && within == 0)
        within = std::fmod(active, period) == 0 ? period : std::fmod(active, period);
    // Past the duration the time is on the way back. With duration 1 and period 2, a time of 1.5
    // mirrors to 0.5.
    if (autoreverses_ && within > d)
        within = period - within;
    return std::clamp(within, 0.0, d);
}

std::optional<double> Animation::localTime(double parentTime) const
{
    if (!std::isfinite(parentTime))
        return std::nullopt;
    // Unlike endTime, the sign matters here, because positionAt counts backwards from the end for
    // negative speeds.
    double rate = std::isfinite(speed_) ? double(speed_) : 1.0;
    double begin = std::isfinite(beginTime_) ? beginTime_ : 0;
    double active = activeDuration();
    bool fillsBackwards = fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both;
    bool fillsForwards = fillMode_ == FillMode::Forwards || fillMode_ == FillMode::Both;

    // Position within the active duration, counted from where playback starts:
    // the beginning for positive speeds, the end for negative ones.
    auto positionAt = [&](double consumed) { return rate < 0 ? active - consumed : consumed; };

    if (parentTime < begin) {
        if (!fillsBackwards)
            return std::nullopt;
        // Backward fill holds where playback starts: position 0 for forward speeds, the active end
        // for negative ones.
        return iterationTime(positionAt(0));
    }
    // At zero speed consumed stays 0 and the rate check below never passes, so the animation stays
    // at its start shifted by the time offset and never ends.
    double consumed = (parentTime - begin) * std::fabs(rate);
    if (rate != 0 && consumed >= active) {
        if (!fillsForwards)
            return std::nullopt;
        return iterationTime(positionAt(active));
    }
    return iterationTime(positionAt(consumed));
}

std::optional<double> Animation::easedProgress(double parentTime) const
{
    auto t = localTime(parentTime);
    if (!t)
        return std::nullopt;
    // localTime stays within 0…effective duration, so progress is 0…1 before the timing function.
    double progress = *t / effectiveDuration();
    return timingFunction_ ? timingFunction_->solve(progress) : progress;
}

}  // namespace platform
