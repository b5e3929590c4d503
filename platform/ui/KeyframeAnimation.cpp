/*
 * Computes a keyframe animation's value at an iteration progress. It finds the segment between two
 * neighbouring values, eases the segment's local fraction with that segment's timing function, and
 * interpolates the two values. Usable key times place the values; otherwise the values sit at even
 * fractions of the iteration.
 */
#include "platform/ui/KeyframeAnimation.h"

#include <cmath>

namespace platform {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::create(std::string keyPath, std::vector<AnimationValue> values)
{
    return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(std::move(keyPath), std::move(values)));
}

std::shared_ptr<Animation> KeyframeAnimation::clone() const
{
    return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(*this));
}

bool KeyframeAnimation::keyTimesUsable() const
{
    // Key times count only if there is exactly one per value, in non-decreasing order from 0 and
    // none above 1; otherwise every value falls back to even spacing.
    if (keyTimes_.size() != values_.size())
        return false;
    double previous = 0;
    for (double t : keyTimes_) {
        // Because previous starts at 0, a negative time is rejected, and the negated comparison
        // also rejects NaN.
        if (!(t >= previous) || t > 1)
            return false;
        previous = t;
    }
    return true;
}

AnimationValue KeyframeAnimation::valueAt(double progress, const AnimationValue&) const
{
    size_t count = values_.size();
    if (count == 0)
        return {};
    if (count == 1)
        return values_[0];

    bool usable = keyTimesUsable();
    auto keyTime = [&](size_t i) { return usable ? keyTimes_[i] : double(i) / double(count - 1); };
    if (progress <= keyTime(0))
        return values_[0];
    if (progress >= keyTime(count - 1))
        return values_[count - 1];

    size_t segment = 0;
    // Example with three evenly spaced values (key times 0, 0.5 and 1) at progress 0.75: the loop
    // moves to segment 1, then stops because no segment follows it, so local = (0.75 - 0.5) / 0.5
    // = 0.5.
    while (segment + 2 < count && progress >= keyTime(segment + 1))
        ++segment;
    double start = keyTime(segment), end = keyTime(segment + 1);
    // The guard keeps two equal key times from dividing by zero.
    double local = end > start ? (progress - start) / (end - start) : 1.0;
    // A missing or null timing function for this segment leaves the fraction linear.
    if (segment < timingFunctions_.size() && timingFunctions_[segment])
        local = timingFunctions_[segment]->solve(local);
    return AnimationValue::interpolate(values_[segment], values_[segment + 1], local);
}

}  // namespace platform
