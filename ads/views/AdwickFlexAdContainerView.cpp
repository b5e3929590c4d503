/*
 * Drives a flex ad's root view. Its first drawing stamps the first-render date and sends
 * viewDidAppear to each flex view in the tree, which starts their animations. That date also times
 * touches and the initial ignore period. A touch that ends inside the touchable area after that
 * period gathers the history of every tagged flex view and passes it to the controller.
 */
#include "ads/views/AdwickFlexAdContainerView.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickController.h"
#include "ads/flex/AdwickFlexAd.h"
#include "platform/ui/DrawingBudget.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Transaction.h"

#include <vector>

using namespace platform;

// The constructor is private, so std::make_shared cannot reach it and the pointer is built with
// new.
std::shared_ptr<AdwickFlexAdContainerView> AdwickFlexAdContainerView::create(const Rect& frame)
{
    return std::shared_ptr<AdwickFlexAdContainerView>(new AdwickFlexAdContainerView(frame));
}

AdwickFlexAdContainerView::AdwickFlexAdContainerView(const Rect& frame) : AdwickSingleAdView(frame)
{
    setOpaque(true);
    setUiTag("container");
    setDrawingBudget(DrawingBudget::create(maximumDrawingBytes, maximumDrawingSecondsPerFrame));
}

AdwickFlexAdContainerView::~AdwickFlexAdContainerView() = default;

void AdwickFlexAdContainerView::setAd(std::shared_ptr<AdwickAd> ad)
{
    const auto& flexAd = ad ? ad->flexAd() : nullptr;
    // When the ad's flex ad reports this view as its container, the base keeps no ad and the ad
    // goes to unownedAd_, so the container does not hold the ad that holds it.
    if (flexAd && flexAd->containerView().get() == this) {
        AdwickSingleAdView::setAd(nullptr);
        unownedAd_ = ad;
        return;
    }
    AdwickSingleAdView::setAd(std::move(ad));
}

void AdwickFlexAdContainerView::drawRect(GraphicsContext&, const Rect&)
{
    // The date is set before the appearance pass, so the animations and later touch times share
    // the same zero.
    if (!dateOfFirstRender_) {
        dateOfFirstRender_ = Date::now();
        // One transaction gives every element's animation the same begin time.
        if (useCATransaction_)
            Transaction::begin();
        recursivelySendViewDidAppearToView(*this);
        if (useCATransaction_)
            Transaction::commit();
    }
    // Every drawing, not only the first, notes the ad drawn and asks it to load its accounting
    // pixel.
    if (auto ad = this->ad()) {
        ad->noteDrawn();
        ad->loadAccountingPixel();
    }
}

void AdwickFlexAdContainerView::recursivelySendViewDidAppearToView(View& root)
{
    // An explicit stack: the builder bounds the depth, but the pass need not rely on it.
    std::vector<View*> pending {&root};
    // Subviews are pushed in reverse so the first is popped first: a root with subviews A (holding
    // A1) and B is visited root, A, A1, B. Views that are not flex views get no message, but their
    // subviews are still visited.
    while (!pending.empty()) {
        View* view = pending.back();
        pending.pop_back();
        if (auto* flexView = dynamic_cast<AdwickFlexAdViewProtocol*>(view))
            flexView->viewDidAppear();
        const auto& subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            pending.push_back(it->get());
    }
}

double AdwickFlexAdContainerView::timeIntervalSinceFirstRender() const
{
    // timeIntervalSinceNow is negative for a past date, so it is negated: a first drawing 2.5 s
    // ago gives 2.5.
    return dateOfFirstRender_ ? -dateOfFirstRender_->timeIntervalSinceNow() : 0.0;
}

bool AdwickFlexAdContainerView::touchIsInSelf(const Touch& touch) const
{
    // The comparison is strict, so with the default ignore duration of 0 a touch before the first
    // drawing (time 0) is still refused.
    return touchableArea_.contains(touch.locationInView(this))
        && timeIntervalSinceFirstRender() > double(initialTouchIgnoreDuration_);
}

void AdwickFlexAdContainerView::touchesBegan(const TouchSet& touches, const Event&)
{
    const Touch* touch = anyTouch(touches);
    if (!touch || !touchIsInSelf(*touch))
        return;
    setTouched(true);
    recordTouch(*touch, false, *this, timeIntervalSinceFirstRender(), storedTouches_);
}

void AdwickFlexAdContainerView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (const Touch* touch = anyTouch(touches))
        setTouched(touchIsInSelf(*touch));
}

void AdwickFlexAdContainerView::touchesEnded(const TouchSet& touches, const Event&)
{
    setTouched(false);
    const Touch* touch = anyTouch(touches);
    // Only a touch ending inside is recorded and turned into a click, even if it began outside.
    if (!touch || !touchIsInSelf(*touch))
        return;
    recordTouch(*touch, true, *this, timeIntervalSinceFirstRender(), storedTouches_);
    click();
}

void AdwickFlexAdContainerView::touchesCancelled(const TouchSet&, const Event&) { setTouched(false); }

std::optional<Value> AdwickFlexAdContainerView::userInteractionHistory() const
{
    if (!storedTouches_)
        return std::nullopt;
    return Value::dictionary({{"touches", historyValue(*storedTouches_)}});
}

void AdwickFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(
    const View& root, std::vector<std::pair<std::string, Value>>& gathered)
{
    std::vector<const View*> pending {&root};
    while (!pending.empty()) {
        const View* view = pending.back();
        pending.pop_back();
        // Only flex views with a tag are gathered, and among them only those that have a history.
        if (const auto* flexView = dynamic_cast<const AdwickFlexAdViewProtocol*>(view); flexView && flexView->uiTag()) {
            if (auto history = flexView->userInteractionHistory())
                gathered.emplace_back(*flexView->uiTag(), std::move(*history));
        }
        const auto& subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            pending.push_back(it->get());
    }
}

Value AdwickFlexAdContainerView::clickData() const
{
    std::vector<std::pair<std::string, Value>> gathered;
    recursivelyGatherUserInteractionHistoryFromView(*this, gathered);
    // The dictionary keeps a key's first place and its last value: a later
    // view with the same tag replaces an earlier one.
    return Value::dictionary({{"interactions", Value::dictionary(std::move(gathered))}});
}

void AdwickFlexAdContainerView::click()
{
    // The stored histories are not cleared, so each click reports everything recorded since the
    // first touch.
    Value data = clickData();
    if (auto controller = this->controller())
        controller->clickWithData(*this, data);
}
