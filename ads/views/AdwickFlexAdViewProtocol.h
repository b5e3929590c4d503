#pragma once

#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>

class AdwickFlexAdContainerView;

namespace platform {
class Animation;
class View;
}

// What every view of a flex ad offers: the animation it starts when the ad
// is first drawn, the tag its history is reported under, and that history.
// The animation and tag live here because every flex view keeps them alike.
class AdwickFlexAdViewProtocol {
public:
    virtual ~AdwickFlexAdViewProtocol() = default;

    const std::shared_ptr<platform::Animation>& animation() const { return animation_; }
    void setAnimation(std::shared_ptr<platform::Animation> animation) { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) { uiTag_ = std::move(tag); }

    // The value reported in a click under uiTag; nothing leaves the view out.
    virtual std::optional<platform::Value> userInteractionHistory() const = 0;
    // Sent once, by the container's appearance pass on its first drawing.
    virtual void viewDidAppear() = 0;

    // Views that take their times from the container answer true.
    virtual bool acceptsContainerView() const { return false; }
    virtual void setContainerView(std::weak_ptr<AdwickFlexAdContainerView>) {}

protected:
    // Adds the animation, if any, to the view's layer with no key.
    void startAnimation(platform::View&) const;

private:
    std::shared_ptr<platform::Animation> animation_;
    std::optional<std::string> uiTag_;
};
