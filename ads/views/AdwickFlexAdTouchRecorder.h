#pragma once

#include "ads/views/AdwickSingleAdView.h"

#include <memory>
#include <optional>

class AdwickFlexAdContainerView;

// The touch history of a flex element view (label, image, plain): every
// touch that begins or ends on it, in its own coordinates, timed by the
// container. There is no filtering here: the element records also what the
// container ignores.
class AdwickFlexAdTouchRecorder {
public:
    void setContainerView(std::weak_ptr<AdwickFlexAdContainerView> container) { containerView_ = std::move(container); }
    std::shared_ptr<AdwickFlexAdContainerView> containerView() const { return containerView_.lock(); }

    void record(const platform::TouchSet&, bool isTouchEnd, const platform::View& view);
    const std::optional<AdwickSingleAdView::History>& storedTouches() const { return storedTouches_; }
    // {"touches": [...]}, or nothing before the first touch.
    std::optional<platform::Value> userInteractionHistory() const;

private:
    std::weak_ptr<AdwickFlexAdContainerView> containerView_;
    std::optional<AdwickSingleAdView::History> storedTouches_;
};
