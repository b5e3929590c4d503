/*
 * Creates flip transitions and copies them through the private copy constructor, which carries
 * over the type and both image pointers.
 */
#include "platform/ui/TransitionAnimation.h"

namespace platform {

std::shared_ptr<TransitionAnimation> TransitionAnimation::create(TransitionType type)
{
    return std::shared_ptr<TransitionAnimation>(new TransitionAnimation(type));
}

std::shared_ptr<Animation> TransitionAnimation::clone() const
{
    return std::shared_ptr<TransitionAnimation>(new TransitionAnimation(*this));
}

}  // namespace platform
