/*
 * Builds the banner a host keeps, gives it its own controller and sets the first ad request going
 * before returning.
 */
#include "ads/core/AdwickView.h"

#include "ads/core/AdwickController.h"
#include "ads/core/AdwickViewInternal.h"
#include "platform/gfx/Color.h"
#include "platform/ui/ViewAnimationTypes.h"

std::shared_ptr<AdwickView> AdwickView::requestAdWithDelegate(std::weak_ptr<AdwickDelegate> host)
{
    // The object made is an AdwickViewInternal of 320 by 48, which owns the controller; the host
    // is passed on as a weak pointer only.
    auto banner = std::make_shared<AdwickViewInternal>(platform::Rect {0, 0, bannerWidth, bannerHeight});
    // The banner keeps its size when its superview resizes.
    banner->setAutoresizingMask(banner->autoresizingMask()
                                & ~(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight));
    banner->setBackgroundColor(platform::Color::clear());
    auto controller = AdwickController::create();
    controller->setView(banner);
    controller->setDelegate(std::move(host));
    banner->setController(controller);
    // The first request starts before the banner reaches the host.
    controller->startFirstAdRequest();
    return banner;
}
