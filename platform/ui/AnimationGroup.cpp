/*
 * Builds animation groups, copies their members deeply on clone, and derives the group's default
 * duration from its members' ends. It applies every member at the group's local time, so member
 * begin times count from the start of the group's iteration.
 */
#include "platform/ui/AnimationGroup.h"

#include <cmath>

namespace platform {

std::shared_ptr<AnimationGroup> AnimationGroup::create(std::vector<std::shared_ptr<Animation>> animations)
{
    return std::shared_ptr<AnimationGroup>(new AnimationGroup(std::move(animations)));
}

AnimationGroup::AnimationGroup(const AnimationGroup& other) : Animation(other)
{
    animations_.reserve(other.animations_.size());
    // Null members are left out of the copy, so a clone can hold fewer members than the original.
    for (const auto& member : other.animations_) {
        if (member)
            animations_.push_back(member->clone());
    }
}

std::shared_ptr<Animation> AnimationGroup::clone() const { return std::shared_ptr<AnimationGroup>(new AnimationGroup(*this)); }

double AnimationGroup::membersEndTime() const
{
    double latest = 0;
    for (const auto& member : animations_) {
        if (!member)
            continue;
        double end = member->endTime();
        // Members that never end, such as those with an infinite repeat or zero speed, are skipped
        // so the group still gets a finite length. Ends at or below 0 leave the result at 0.
        if (std::isfinite(end) && end > latest)
            latest = end;
    }
    return latest;
}

double AnimationGroup::defaultDuration() const
{
    double end = membersEndTime();
    // This is consulted only when the group's own duration is unset or invalid. With no members,
    // or only unending ones, it falls back to the shared default.
    return end > 0 ? end : DefaultDuration;
}

void AnimationGroup::apply(LayerProperties& properties, double parentTime) const
{
    auto time = localTime(parentTime);
    if (!time)
        return;
    for (const auto& member : animations_) {
        if (member)
            member->apply(properties, *time);
    }
}

}  // namespace platform
