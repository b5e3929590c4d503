#pragma once

namespace platform {

class Animation;

// Told when an animation added to a layer starts and when it stops. Both
// arrive on the main run loop; `finished` is false when the animation was
// removed (or replaced) before it ran to its end. The animation does not own
// its delegate.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

}  // namespace platform
