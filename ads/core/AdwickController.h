#pragma once

#include "ads/core/AdwickAdDelegate.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>

class AdwickAd;
class AdwickDelegate;
class AdwickSingleAdView;
class AdwickView;

namespace platform {
class URL;
}

// The conductor behind one banner: owns the ad on show and the ad being
// loaded, builds the view for an ad, swaps ads with a flip, tells the host of
// the first ad's fate and dispatches a click's response to its landing page.
// The banner owns the controller; ads and ad views point back at it weakly.
class AdwickController : public AdwickAdDelegate, public std::enable_shared_from_this<AdwickController> {
public:
    static std::shared_ptr<AdwickController> create();
    ~AdwickController() override;

    std::shared_ptr<AdwickView> view() const { return view_.lock(); }
    void setView(std::weak_ptr<AdwickView> view) { view_ = std::move(view); }
    std::shared_ptr<AdwickDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdwickDelegate> host) { delegate_ = std::move(host); }

    void startFirstAdRequest();
    void requestFreshAd();

    // The ad views report a tap here; the controller hands the click to the
    // ad and starts the view's click animation.
    void click(AdwickSingleAdView&);
    void clickWithData(AdwickSingleAdView&, const platform::Value& interactionData);

    std::shared_ptr<AdwickSingleAdView> createSingleAdViewWithAd(const std::shared_ptr<AdwickAd>&);
    void restoreAdAfterClickAnimationIfPossibleForAd(AdwickAd&);

    const std::shared_ptr<AdwickAd>& currentlyDisplayedAd() const { return currentlyDisplayedAd_; }
    const std::shared_ptr<AdwickAd>& loadingAd() const { return loadingAd_; }

    // AdwickAdDelegate
    platform::Size adSize() override;
    void adDidLoad(AdwickAd&) override;
    void adDidFailToLoad(AdwickAd&) override;
    void clickDidSucceed(AdwickAd&, const std::optional<platform::Value>& response) override;
    void clickDidFail(AdwickAd&) override;
    bool displaySearchWithAd(AdwickAd&, const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override;

private:
    AdwickController() = default;
    std::shared_ptr<AdwickAd> createAdWithInitiatedAdRequest();

    std::weak_ptr<AdwickView> view_;
    std::weak_ptr<AdwickDelegate> delegate_;
    std::shared_ptr<AdwickAd> currentlyDisplayedAd_;
    std::shared_ptr<AdwickAd> loadingAd_;
    std::optional<platform::Date> lastRequestForFreshAd_;
};
