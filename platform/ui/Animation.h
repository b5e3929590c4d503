#pragma once

#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/TimingFunction.h"

#include <memory>
#include <optional>

namespace platform {

struct LayerProperties;

enum class FillMode { Removed, Forwards, Backwards, Both };

// The media-timing model shared by every animation record. Times are seconds
// in the parent's time space: for an animation added to a layer that is the
// moment it was added (or its transaction began); for a member of a group it
// is the group's local time.
//
// Local time = (parent time - begin time) × speed + time offset, wrapped to
// one iteration of the duration (mirrored on the way back when the animation
// autoreverses), for repeat count iterations. Before the begin time and after
// the end the animation has no effect unless its fill mode holds the first
// or last value. A zero duration means the default duration; a zero or
// negative repeat count means once; a negative speed plays backwards; a zero
// speed freezes the animation at its time offset (it never ends).
class Animation {
public:
    virtual ~Animation() = default;

    // Layers keep a copy of what they are given, so one record can be added
    // to many layers and changed afterwards without touching running copies.
    virtual std::shared_ptr<Animation> clone() const = 0;

    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; }
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count) { repeatCount_ = count; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool flag) { autoreverses_ = flag; }
    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode) { fillMode_ = mode; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool flag) { removedOnCompletion_ = flag; }

    // Nothing means linear.
    const std::shared_ptr<const TimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<const TimingFunction> f) { timingFunction_ = std::move(f); }

    std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }

    static constexpr double DefaultDuration = 0.25;
    // The duration in force: the set one, or the default for a zero, negative
    // or non-finite one.
    double effectiveDuration() const;
    // Duration × (2 when autoreversing) × repeat count; infinite for an
    // infinite repeat count.
    double activeDuration() const;
    // When the animation ends in its parent's time; infinite when it never does.
    double endTime() const;

    // The time within the current iteration (0…effective duration) at the
    // given parent time, or nothing when the animation has no effect then.
    std::optional<double> localTime(double parentTime) const;

    // Applies the animation's effect at the given parent time to a copy of
    // the layer's properties.
    virtual void apply(LayerProperties&, double parentTime) const = 0;

protected:
    Animation() = default;
    Animation(const Animation&) = default;
    Animation& operator=(const Animation&) = default;

    virtual double defaultDuration() const { return DefaultDuration; }
    // The iteration progress 0…1 after the timing function.
    std::optional<double> easedProgress(double parentTime) const;

private:
    double iterationTime(double activeTime) const;

    double beginTime_ = 0;
    double timeOffset_ = 0;
    double duration_ = 0;
    float repeatCount_ = 0;
    bool autoreverses_ = false;
    float speed_ = 1;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    std::shared_ptr<const TimingFunction> timingFunction_;
    std::weak_ptr<AnimationDelegate> delegate_;
};

}  // namespace platform
