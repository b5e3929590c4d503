#pragma once

#include "platform/ui/Animation.h"

#include <vector>

namespace platform {

// Runs its members on its own local time: a member's begin time counts from
// the start of the group's iteration, and a member runs only while the group
// does. A group without a duration of its own lasts until its latest member
// ends.
class AnimationGroup final : public Animation {
public:
    static std::shared_ptr<AnimationGroup> create(std::vector<std::shared_ptr<Animation>> animations = {});

    const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> animations) { animations_ = std::move(animations); }

    // The latest end among the members, in the group's time; 0 for none.
    double membersEndTime() const;

    std::shared_ptr<Animation> clone() const override;
    void apply(LayerProperties&, double parentTime) const override;

private:
    explicit AnimationGroup(std::vector<std::shared_ptr<Animation>> animations) : animations_(std::move(animations)) {}
    AnimationGroup(const AnimationGroup&);

    double defaultDuration() const override;

    std::vector<std::shared_ptr<Animation>> animations_;
};

}  // namespace platform
