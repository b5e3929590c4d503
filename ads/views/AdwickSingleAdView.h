#pragma once

#include "platform/core/Value.h"
#include "platform/gfx/Point.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

class AdwickAd;
class AdwickController;

namespace platform {
class ActivityIndicatorView;
class Timer;
class Touch;
}

// What every view that shows one ad in the banner shares: the ad it holds,
// the touch-down highlight, the click pulse with its spinner and restore
// sequence, and the touch-record format of the interaction history.
class AdwickSingleAdView : public platform::View {
public:
    ~AdwickSingleAdView() override;

    const std::shared_ptr<AdwickAd>& ad() const { return ad_; }
    virtual void setAd(std::shared_ptr<AdwickAd>);
    std::shared_ptr<AdwickController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdwickController> controller) { controller_ = std::move(controller); }

    // Called by the controller right after it handed a click to the ad, and
    // when the click request has ended (either way).
    void animateForClick();
    void restoreAdAfterClickAnimation();

    // Appends "phase,x,y,time" for the touch's location in `view`; creates
    // the list when `history` is null.
    static platform::Value recordTouch(const platform::Touch&, bool isTouchEnd, const platform::View& view, double time,
                                       std::optional<platform::Value> history);

protected:
    explicit AdwickSingleAdView(const platform::Rect& frame);

    // The rest of the private section (click-animation view, spinner, timers,
    // highlight) belongs to the implementation.
    std::shared_ptr<AdwickAd> ad_;
    std::weak_ptr<AdwickController> controller_;
};
