#pragma once

#include "platform/ui/LayerKeyPath.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/ViewAnimationTypes.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Layer;
class View;

// One open view animation block: its settings and the property changes made
// since it began. Committing turns each change into a basic animation (from
// the old value, or the value on screen when beginning from the current
// state, to the new model value) and calls the delegate's selectors once for
// the whole block.
//
// Blocks nest; the stack of open blocks is a main-thread service.
class ViewAnimationBlock {
public:
    static void begin(std::string animationID, std::any context);
    static void commit();
    // The innermost open block, or null.
    static ViewAnimationBlock* open();
    // The block that records changes now: the open one while animations are enabled.
    static ViewAnimationBlock* current();
    static void setEnabled(bool);
    static bool isEnabled();

    static constexpr double DefaultDuration = 0.2;

    void setDuration(double seconds) { duration_ = seconds; }
    void setDelay(double seconds) { delay_ = seconds; }
    void setCurve(ViewAnimationCurve curve) { curve_ = curve; }
    void setBeginsFromCurrentState(bool flag) { beginsFromCurrentState_ = flag; }
    void setDelegate(std::weak_ptr<void> delegate);
    void setWillStartSelector(AnimationWillStartSelector selector) { willStart_ = std::move(selector); }
    void setDidStopSelector(AnimationDidStopSelector selector) { didStop_ = std::move(selector); }
    // Takes the picture of the container's current content now.
    void setTransition(ViewAnimationTransition, const std::shared_ptr<View>& container, bool cache);

    // Called by a view before it changes an animatable property.
    void willChange(const std::shared_ptr<Layer>&, LayerKeyPath::Property);

private:
    ViewAnimationBlock(std::string animationID, std::any context);
    void commitAnimations();

    struct Change {
        std::shared_ptr<Layer> layer;
        LayerKeyPath::Property property;
        AnimationValue modelValue;
        AnimationValue presentationValue;
    };

    std::string animationID_;
    std::any context_;
    double duration_ = DefaultDuration;
    double delay_ = 0;
    ViewAnimationCurve curve_ = ViewAnimationCurve::EaseInOut;
    bool beginsFromCurrentState_ = false;
    std::weak_ptr<void> delegate_;
    bool hasDelegate_ = false;
    AnimationWillStartSelector willStart_;
    AnimationDidStopSelector didStop_;
    ViewAnimationTransition transition_ = ViewAnimationTransition::None;
    std::weak_ptr<View> transitionContainer_;
    bool transitionCache_ = false;
    std::shared_ptr<const class Image> transitionFromImage_;
    std::vector<Change> changes_;
};

}  // namespace platform
