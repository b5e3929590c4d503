/*
 * Stores the touches that begin or end on a flex element, timed by its container's clock, and
 * reports them as {"touches": [...]}.
 */
#include "ads/views/AdwickFlexAdTouchRecorder.h"

#include "ads/views/AdwickFlexAdContainerView.h"

using namespace platform;

void AdwickFlexAdTouchRecorder::record(const TouchSet& touches, bool isTouchEnd, const View& view)
{
    const Touch* touch = AdwickSingleAdView::anyTouch(touches);
    if (!touch)
        return;
    auto container = containerView();
    // With the container gone, the touch is timed at 0.
    double time = container ? container->timeIntervalSinceFirstRender() : 0.0;
    AdwickSingleAdView::recordTouch(*touch, isTouchEnd, view, time, storedTouches_);
}

std::optional<Value> AdwickFlexAdTouchRecorder::userInteractionHistory() const
{
    if (!storedTouches_)
        return std::nullopt;
    return Value::dictionary({{"touches", AdwickSingleAdView::historyValue(*storedTouches_)}});
}
