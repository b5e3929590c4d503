#pragma once

#include "platform/core/Value.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"

#include <cstddef>
#include <memory>

// Turns a view's animation markup ("a", with the group properties "ag") into
// one animation group of basic and keyframe members. Malformed members are
// dropped; a list without a valid member gives no group (nullptr).
//
// Caps, for markup from the network (see docs/flex.md): a member or group
// whose begin time or time offset lies beyond a day, whose duration or
// repeat total (duration × repeat count, twice when it autoreverses) is
// beyond a day, or whose end does not come within a day (a zero or tiny
// speed) is dropped; so is a keyframe member with more than MaximumKeyframes
// values and an "a" list of more than MaximumMembers entries. A negative
// duration reads as absent.
class AdwickFlexAnimationBuilder {
public:
    static constexpr double MaximumSeconds = 86400;
    static constexpr size_t MaximumKeyframes = 1024;
    static constexpr size_t MaximumMembers = 256;

    // `properties` is the group-property dictionary, or nullptr (a value that
    // is not a dictionary counts as none).
    static std::shared_ptr<platform::AnimationGroup> animationGroupFromArray(const platform::Value& array,
                                                                             const platform::Value* properties);
    // Only the kind's own keys; the group builder applies the timing keys.
    static std::shared_ptr<platform::BasicAnimation> basicAnimationFromDictionary(const platform::Value& dictionary);
    static std::shared_ptr<platform::KeyframeAnimation> keyframeAnimationFromDictionary(const platform::Value& dictionary);
};
