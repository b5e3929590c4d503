/*
 * Creates and copies basic animations and computes their value at a given eased progress.
 */
#include "platform/ui/BasicAnimation.h"

namespace platform {

std::shared_ptr<BasicAnimation> BasicAnimation::create(std::string keyPath, AnimationValue from, AnimationValue to)
{
    return std::shared_ptr<BasicAnimation>(new BasicAnimation(std::move(keyPath), std::move(from), std::move(to)));
}

std::shared_ptr<Animation> BasicAnimation::clone() const { return std::shared_ptr<BasicAnimation>(new BasicAnimation(*this)); }

AnimationValue BasicAnimation::valueAt(double progress, const AnimationValue& current) const
{
    // An unset end takes the layer's current value. With from unset, to 1 and a current value of
    // 0.4, progress 0.5 gives 0.4 + 0.6 × 0.5 = 0.7.
    return AnimationValue::interpolate(from_.isNull() ? current : from_, to_.isNull() ? current : to_, progress);
}

}  // namespace platform
