#pragma once

#include "platform/core/Value.h"
#include "platform/gfx/Point.h"
#include "platform/ui/AnimationDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdwickAd;
class AdwickController;

namespace platform {
class ActivityIndicatorView;
class KeyframeAnimation;
class Timer;
class Touch;
}

// What every view that shows one ad in the banner shares: the ad it holds,
// the touch-down highlight, the click pulse with its spinner and restore
// sequence, and the touch-record format of the interaction history.
class AdwickSingleAdView : public platform::View, public platform::AnimationDelegate {
public:
    // Touch records, oldest first. No list at all (nullopt) differs from an
    // empty one: it is what a view holds before its first touch and after a click.
    using History = std::vector<std::string>;

    static constexpr const char* pulseAnimationKey = "AdwickPulseAnimation";
    // Between the pulse's end and the spinner, and between the restore
    // request (or the spinner, when the request came first) and the restore.
    static constexpr double spinnerDelay = 0.3;

    ~AdwickSingleAdView() override;

    std::shared_ptr<AdwickAd> ad() const { return ad_ ? ad_ : unownedAd_.lock(); }
    virtual void setAd(std::shared_ptr<AdwickAd>);
    std::shared_ptr<AdwickController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdwickController> controller) { controller_ = std::move(controller); }

    // The subview that pulses on a click; its superview owns it.
    std::shared_ptr<platform::View> clickAnimationView() const { return clickAnimationView_.lock(); }
    void setClickAnimationView(std::weak_ptr<platform::View> view) { clickAnimationView_ = std::move(view); }
    // Shown after the pulse until the restore; its superview owns it.
    std::shared_ptr<platform::ActivityIndicatorView> spinner() const { return spinner_.lock(); }
    void setSpinner(std::weak_ptr<platform::ActivityIndicatorView> spinner) { spinner_ = std::move(spinner); }

    // The translucent grey overlay while a finger is on the ad.
    bool touched() const { return touched_; }
    void setTouched(bool);
    // Starts the web engine ahead of the page a tap on this ad opens.
    void prestartLandingPage();
    const std::shared_ptr<platform::View>& highlightView() const { return highlightView_; }

    // Called by the controller right after it handed a click to the ad, and
    // when the click request has ended (either way).
    void animateForClick();
    void restoreAdAfterClickAnimation();

    // The pulse ended (or was removed): the spinner follows after spinnerDelay.
    void animationDidStop(platform::Animation&, bool finished) override;

    // Up to 1.4 times the size by 0.4 of its 0.5 s, then down to almost
    // nothing, where it stays until removed.
    static std::shared_ptr<platform::KeyframeAnimation> pulseAnimationWithDelegate(
        std::weak_ptr<platform::AnimationDelegate> delegate);

    // Appends the record of the touch's location in `view` to `history`,
    // creating the list when there is none, and returns the list.
    static History& recordTouch(const platform::Touch&, bool isTouchEnd, const platform::View& view, double time,
                                std::optional<History>& history);
    // "phase,x,y,time": whole points (halves round to even) and microseconds,
    // written the same under any locale.
    static std::string touchRecord(bool isTouchEnd, platform::Point location, double time);
    // "page,time" for a page that became current: the 0-based page and microseconds.
    static std::string scrollRecord(unsigned page, double time);
    // The records as the array value a click report carries.
    static platform::Value historyValue(const History&);
    // The one touch a view acts on when several change at once; null for none.
    static const platform::Touch* anyTouch(const platform::TouchSet&);

protected:
    explicit AdwickSingleAdView(const platform::Rect& frame);

    // Timer targets of the click sequence.
    void addSpinner(platform::Timer&, platform::Point center);
    void stopAnimationAndRestore(platform::Timer&);

    std::shared_ptr<AdwickAd> ad_;
    // An ad that owns this view is held weakly, so the two do not keep each
    // other alive; ad() answers with it while it lives.
    std::weak_ptr<AdwickAd> unownedAd_;
    std::weak_ptr<AdwickController> controller_;

private:
    std::shared_ptr<AdwickSingleAdView> self();
    void scheduleRestore();

    std::weak_ptr<platform::View> clickAnimationView_;
    std::weak_ptr<platform::ActivityIndicatorView> spinner_;
    bool animatingForClick_ = false;
    bool removeSpinnerRequested_ = false;
    std::shared_ptr<platform::Timer> removeSpinnerTimer_;
    std::shared_ptr<platform::Timer> addSpinnerTimer_;
    std::shared_ptr<platform::View> highlightView_;
    bool touched_ = false;
};
