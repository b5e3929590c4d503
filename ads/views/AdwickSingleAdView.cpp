/*
 * Base single-ad view that holds the ad, grey-highlights itself while touched, and builds touch
 * and scroll records. A click runs in order: animateForClick disables interaction and pulses
 * clickAnimationView, animationDidStop schedules a spinner after spinnerDelay, and
 * restoreAdAfterClickAnimation schedules the spinner's removal and re-enables interaction.
 * animatingForClick_ and removeSpinnerRequested_ let a restore that is asked for during the pulse
 * wait until the spinner is up. Records are comma-joined numbers in fixed notation.
 */
#include "ads/views/AdwickSingleAdView.h"

#include "ads/core/AdwickAd.h"
#include "platform/core/Timer.h"
#include "platform/gfx/Transform3D.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/web/WebEngine.h"

#include <charconv>
#include <cmath>

using namespace platform;

namespace {

// Fixed notation with `precision` decimals, rounded as printf rounds (ties to
// even on the exact binary value) and never with the locale's separators.
void appendFixed(std::string& out, double value, int precision)
{
    char buffer[64];
    // If the value does not fit the 64-byte buffer, the record gets "0" in its place.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (error == std::errc())
        out.append(buffer, end);
    else
        out += "0";  // only an absurdly large coordinate gets here
}

}  // namespace

AdwickSingleAdView::AdwickSingleAdView(const Rect& frame) : View(frame) { setOpaque(true); }

AdwickSingleAdView::~AdwickSingleAdView()
{
    // Both timers capture a shared pointer to the view, so they are invalidated here.
    if (removeSpinnerTimer_)
        removeSpinnerTimer_->invalidate();
    if (addSpinnerTimer_)
        addSpinnerTimer_->invalidate();
}

std::shared_ptr<AdwickSingleAdView> AdwickSingleAdView::self()
{
    return std::static_pointer_cast<AdwickSingleAdView>(sharedView());
}

void AdwickSingleAdView::setAd(std::shared_ptr<AdwickAd> ad)
{
    // Setting an owned ad clears any unowned one.
    unownedAd_.reset();
    ad_ = std::move(ad);
}

const Touch* AdwickSingleAdView::anyTouch(const TouchSet& touches)
{
    // Null entries in the set are skipped; the result is the first real touch, or null for an
    // empty set.
    for (const auto& touch : touches) {
        if (touch)
            return touch.get();
    }
    return nullptr;
}

void AdwickSingleAdView::setTouched(bool touched)
{
    // Repeated calls with the same state do nothing, so the landing page is prestarted once per
    // press.
    if (touched == touched_)
        return;
    if (!highlightView_) {
        highlightView_ = View::create(bounds());
        highlightView_->setUserInteractionEnabled(false);
        // The highlight is made once, at the bounds size of that moment, and is half-transparent
        // mid-grey.
        highlightView_->setBackgroundColor(Color::fromWhite(0.5f, 0.5f));
    }
    if (touched)
        addSubview(highlightView_);
    else
        highlightView_->removeFromSuperview();
    touched_ = touched;
    if (touched)
        prestartLandingPage();
}

void AdwickSingleAdView::prestartLandingPage()
{
    // A tap on an ad that opens a web page shows it within a second: the
    // engine's processes start while the finger is still down.
    auto shown = ad();
    // Only ads whose action is "url" or "canvas" open a web page.
    if (!shown || (shown->action() != "url" && shown->action() != "canvas"))
        return;
    if (auto* engine = WebEngine::shared())
        engine->prestart();
}

std::shared_ptr<KeyframeAnimation> AdwickSingleAdView::pulseAnimationWithDelegate(std::weak_ptr<AnimationDelegate> delegate)
{
    // The pulse grows to 1.4× by 0.2 s, which is 0.4 of 0.5 s, then shrinks almost to nothing.
    auto pulse = KeyframeAnimation::create("transform",
        {Transform3D::identity(), Transform3D::makeScale(1.4f, 1.4f, 1), Transform3D::makeScale(0.001f, 0.001f, 1)});
    pulse->setKeyTimes({0.0, 0.4, 1.0});
    pulse->setDuration(0.5);
    // The pulse stays at its final, shrunken state until stopAnimationAndRestore removes it by
    // key.
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(FillMode::Forwards);
    pulse->setDelegate(std::move(delegate));
    return pulse;
}

void AdwickSingleAdView::animateForClick()
{
    setUserInteractionEnabled(false);
    auto animated = clickAnimationView();
    // With no animated view, interaction stays off and no spinner follows, but a later restore
    // still re-enables it.
    if (!animated)
        return;
    animatingForClick_ = true;
    std::shared_ptr<AnimationDelegate> delegate = self();
    animated->layer().addAnimation(pulseAnimationWithDelegate(delegate), pulseAnimationKey);
}

void AdwickSingleAdView::animationDidStop(Animation&, bool)
{
    // If the animated view is gone, the spinner is centred at the origin.
    Point center;
    if (auto animated = clickAnimationView())
        center = animated->frame().center();
    if (addSpinnerTimer_)
        addSpinnerTimer_->invalidate();
    // The timer holds the view until it fires, as a scheduled timer holds its target.
    addSpinnerTimer_ = Timer::scheduled(spinnerDelay, false,
        [view = self(), center](Timer& timer) { view->addSpinner(timer, center); });
}

void AdwickSingleAdView::addSpinner(Timer& timer, Point center)
{
    auto style = ActivityIndicatorView::Style::White;
    // Gray is used only when the ad asks for it; any other value gives White.
    if (auto ad = this->ad(); ad && ad->spinnerStyle() == int(ActivityIndicatorView::Style::Gray))
        style = ActivityIndicatorView::Style::Gray;
    auto spinner = ActivityIndicatorView::create(style);
    spinner_ = spinner;
    spinner->setCenter(center);
    auto animated = clickAnimationView();
    if (auto host = animated ? animated->superview() : nullptr)
        host->addSubview(spinner);
    spinner->startAnimating();
    // The pulse phase ends only once the spinner is up, so a restore requested earlier is carried
    // out here.
    animatingForClick_ = false;
    if (removeSpinnerRequested_)
        scheduleRestore();
    // Only the current timer is cleared, not one that has already been replaced.
    if (addSpinnerTimer_.get() == &timer) {
        addSpinnerTimer_->invalidate();
        addSpinnerTimer_ = nullptr;
    }
}

void AdwickSingleAdView::restoreAdAfterClickAnimation()
{
    // A restore during the pulse is noted and done after the spinner appears, so the spinner is
    // not removed before it is added.
    if (animatingForClick_) {
        removeSpinnerRequested_ = true;
        return;
    }
    scheduleRestore();
}

void AdwickSingleAdView::scheduleRestore()
{
    // A new restore replaces a pending one, so there is only one removal.
    if (removeSpinnerTimer_)
        removeSpinnerTimer_->invalidate();
    removeSpinnerTimer_ = Timer::scheduled(spinnerDelay, false,
        [view = self()](Timer& timer) { view->stopAnimationAndRestore(timer); });
}

void AdwickSingleAdView::stopAnimationAndRestore(Timer& timer)
{
    if (auto spinner = this->spinner()) {
        spinner->stopAnimating();
        spinner->removeFromSuperview();
    }
    spinner_.reset();
    if (removeSpinnerTimer_.get() == &timer) {
        removeSpinnerTimer_->invalidate();
        removeSpinnerTimer_ = nullptr;
    }
    // Removing the pulse brings the shrunken view back to its normal size.
    if (auto animated = clickAnimationView())
        animated->layer().removeAnimation(pulseAnimationKey);
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}

std::string AdwickSingleAdView::touchRecord(bool isTouchEnd, Point location, double time)
{
    // A touch end at (12.4, 30.6) after 1.5 s gives "1,12,31,1.500000".
    std::string record = isTouchEnd ? "1," : "0,";
    appendFixed(record, double(location.x), 0);
    record += ',';
    appendFixed(record, double(location.y), 0);
    record += ',';
    appendFixed(record, time, 6);
    return record;
}

std::string AdwickSingleAdView::scrollRecord(unsigned page, double time)
{
    // Page 2 after 3.25 s gives "2,3.250000".
    std::string record = std::to_string(page) + ",";
    appendFixed(record, time, 6);
    return record;
}

AdwickSingleAdView::History& AdwickSingleAdView::recordTouch(const Touch& touch, bool isTouchEnd, const View& view,
                                                             double time, std::optional<History>& history)
{
    // The history is created on the first touch, with room for a begin and an end.
    if (!history) {
        history.emplace();
        history->reserve(2);
    }
    // The location is measured in the given view's coordinates.
    history->push_back(touchRecord(isTouchEnd, touch.locationInView(&view), time));
    return *history;
}

Value AdwickSingleAdView::historyValue(const History& history)
{
    std::vector<Value> records;
    records.reserve(history.size());
    for (const auto& record : history)
        records.emplace_back(record);
    // An empty history gives an empty array, not a missing value.
    return Value::array(std::move(records));
}
