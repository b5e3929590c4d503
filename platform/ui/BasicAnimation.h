/*
 * Declares an animation that blends between two boxed values. Both constructors are private, so
 * new records come only from create, which returns a shared pointer, and copies only from clone.
 */
#pragma once

#include "platform/ui/PropertyAnimation.h"

namespace platform {

// From one value to another. An unset end is the layer's value at that moment.
class BasicAnimation final : public PropertyAnimation {
public:
    // Both ends default to null, so a record made with only a key path blends the current value
    // with itself until its ends are set.
    static std::shared_ptr<BasicAnimation> create(std::string keyPath, AnimationValue from = {}, AnimationValue to = {});

    const AnimationValue& fromValue() const { return from_; }
    void setFromValue(AnimationValue v) { from_ = std::move(v); }
    const AnimationValue& toValue() const { return to_; }
    void setToValue(AnimationValue v) { to_ = std::move(v); }

    std::shared_ptr<Animation> clone() const override;

private:
    BasicAnimation(std::string keyPath, AnimationValue from, AnimationValue to)
        : PropertyAnimation(std::move(keyPath)), from_(std::move(from)), to_(std::move(to)) {}
    BasicAnimation(const BasicAnimation&) = default;

    AnimationValue valueAt(double progress, const AnimationValue& current) const override;

    AnimationValue from_;
    AnimationValue to_;
};

}  // namespace platform
