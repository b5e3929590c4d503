#pragma once

#include "platform/ui/PropertyAnimation.h"

#include <vector>

namespace platform {

// Through a list of values. Key times (0…1, one per value, non-decreasing)
// place the values in the iteration; without usable key times the values are
// spaced evenly. Segment timing functions (one per gap between values) ease
// each segment; missing ones are linear.
class KeyframeAnimation final : public PropertyAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> create(std::string keyPath, std::vector<AnimationValue> values = {});

    const std::vector<AnimationValue>& values() const { return values_; }
    void setValues(std::vector<AnimationValue> values) { values_ = std::move(values); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> times) { keyTimes_ = std::move(times); }
    const std::vector<std::shared_ptr<const TimingFunction>>& timingFunctions() const { return timingFunctions_; }
    void setTimingFunctions(std::vector<std::shared_ptr<const TimingFunction>> functions) { timingFunctions_ = std::move(functions); }

    std::shared_ptr<Animation> clone() const override;

private:
    KeyframeAnimation(std::string keyPath, std::vector<AnimationValue> values)
        : PropertyAnimation(std::move(keyPath)), values_(std::move(values)) {}
    KeyframeAnimation(const KeyframeAnimation&) = default;

    AnimationValue valueAt(double progress, const AnimationValue& current) const override;
    bool keyTimesUsable() const;

    std::vector<AnimationValue> values_;
    std::vector<double> keyTimes_;
    std::vector<std::shared_ptr<const TimingFunction>> timingFunctions_;
};

}  // namespace platform
