#pragma once

#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ScrollViewDelegate.h"

#include <memory>
#include <string>
#include <vector>

class AdwickTouchForwardingView;

namespace platform {
class PageControl;
class ScrollView;
}

// A flex element of pages side by side, swiped one whole width at a time,
// with a small page indicator that brightens while the user scrolls and
// fades back after. Each change of the current page is a scroll record
// ("page,seconds since the ad was first drawn"); touches on the pages go to
// the flex container through the forwarding view under the contents.
class AdwickPagingScrollView : public platform::View,
                               public platform::ScrollViewDelegate,
                               public AdwickFlexAdViewProtocol {
public:
    static constexpr float idlePageControlAlpha = 0.35f;
    static constexpr double pageControlFadeDuration = 1.0;
    static constexpr const char* fadeAnimationID = "fadePageControl";

    static std::shared_ptr<AdwickPagingScrollView> create(const platform::Rect& frame, unsigned initialPage);
    ~AdwickPagingScrollView() override;

    void setNumberOfPages(unsigned count, std::weak_ptr<platform::Responder> touchDelegate);
    void addContentSubview(const std::shared_ptr<platform::View>&, unsigned page);

    void viewDidAppear() override;
    void fadePageControl(double seconds);
    void recordScrollToNewPage(unsigned page);
    // The scroll records, also when there are none.
    std::optional<platform::Value> userInteractionHistory() const override;
    bool acceptsContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<AdwickFlexAdContainerView> container) override
    {
        containerView_ = std::move(container);
    }

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<AdwickTouchForwardingView>& touchForwardingView() const { return touchForwardingView_; }
    const std::vector<std::string>& storedScrolls() const { return storedScrolls_; }
    unsigned initialPage() const { return initialPage_; }

    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override;

private:
    AdwickPagingScrollView(const platform::Rect& frame, unsigned initialPage);

    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::PageControl> pageControl_;
    unsigned initialPage_;
    unsigned numberOfPages_ = 0;
    std::shared_ptr<AdwickTouchForwardingView> touchForwardingView_;
    std::vector<std::string> storedScrolls_;
    std::weak_ptr<AdwickFlexAdContainerView> containerView_;
};
