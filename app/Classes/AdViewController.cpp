/*
 * Hosts the banner. When loaded from the interface file it requests an ad and keeps its view
 * hidden. When an ad arrives it shows the view, puts the banner inside it and restarts a repeating
 * refresh. On failure it drops the banner object, after which refreshAd does nothing.
 */
#include "app/Classes/AdViewController.h"

#include "ads/core/AdwickView.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "platform/ui/View.h"

AdViewController::~AdViewController()
{
    // The run loop owns the timer, so it is invalidated here to stop it firing after the host is
    // gone.
    if (auto timer = refreshTimer_.lock())
        timer->invalidate();
}

void AdViewController::awakeFromNib()
{
    view()->setHidden(true);
    // The banner reports back through this controller's delegate methods, didReceiveAd and
    // didFailToReceiveAd.
    adwickAd_ = AdwickView::requestAdWithDelegate(sharedAs<AdwickDelegate>());
}

void AdViewController::refreshAd()
{
    if (adwickAd_)
        adwickAd_->requestFreshAd();
}

std::string AdViewController::publisherId()
{
    return publisherIdentifier;
}

AdwickDelegate::NullableAnswer<platform::Color> AdViewController::adBackgroundColor()
{
    // Components run from 0 to 1, with alpha last: opaque black behind white text.
    return std::optional<platform::Color>(platform::Color(0, 0, 0, 1));
}

AdwickDelegate::NullableAnswer<platform::Color> AdViewController::primaryTextColor()
{
    return std::optional<platform::Color>(platform::Color(1, 1, 1, 1));
}

AdwickDelegate::NullableAnswer<platform::Color> AdViewController::secondaryTextColor()
{
    return std::optional<platform::Color>(platform::Color(1, 1, 1, 1));
}

AdwickDelegate::Answer<bool> AdViewController::mayAskForLocation()
{
    return true;
}

void AdViewController::didReceiveAd(AdwickView& banner)
{
    platform::Log::write("Adwick: Did receive ad");
    auto hostView = view();
    hostView->setHidden(false);
    auto superview = hostView->superview();
    // The host's frame is in its superview's coordinates and is turned into the host's own. With
    // no transform, a host at (0, 412, 320, 48) gives the banner (0, 0, 320, 48).
    banner.setFrame(hostView->convertRectFromView(hostView->frame(), superview.get()));
    hostView->addSubview(banner.sharedView());

    // Each received ad, refreshed ones included, lands here. Invalidating the previous timer first
    // keeps just one repeating timer running.
    if (auto timer = refreshTimer_.lock())
        timer->invalidate();
    std::weak_ptr<AdViewController> weakSelf = sharedAs<AdViewController>();
    // The controller is captured weakly, so the timer does not keep it alive.
    refreshTimer_ = platform::Timer::scheduled(refreshInterval, true, [weakSelf](platform::Timer&) {
        if (auto self = weakSelf.lock())
            self->refreshAd();
    });
}

void AdViewController::didFailToReceiveAd(AdwickView&)
{
    platform::Log::write("Adwick: Did fail to receive ad");
    // With the banner released, the refresh timer's refreshAd calls do nothing.
    adwickAd_.reset();
}
