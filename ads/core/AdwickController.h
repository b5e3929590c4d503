#pragma once

#include "ads/core/AdwickAdDelegate.h"
#include "ads/landing/AdwickStoreURLCleanerDelegate.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/core/Value.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdwickAd;
class AdwickBrowserController;
class AdwickSearchViewController;
class AdwickCanvasController;
class AdwickStoreURLCleaner;
class AdwickDelegate;
class AdwickSingleAdView;
class AdwickView;

// The conductor behind one banner: owns the ad on show and the ad being
// loaded, builds the view for an ad, swaps ads with a flip, tells the host of
// the first ad's fate and dispatches a click's response to its landing page.
// The banner owns the controller; ads and ad views point back at it weakly.
class AdwickController : public AdwickAdDelegate,
                         public AdwickStoreURLCleanerDelegate,
                         public std::enable_shared_from_this<AdwickController> {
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

    // Landing pages. The click dispatch reaches every page through these
    // (virtual, so a test can see which one a response reaches). With no
    // destination the browser still opens and says "That page is not
    // supported.", and the canvas opens its page with an empty address; the
    // store link and the call log a line and open nothing, as does a contact
    // without its card.
    virtual void launchWebClick(const std::optional<platform::URL>& url);
    virtual void displayEmbeddedBrowserWithURL(const std::optional<platform::URL>& url);
    virtual void displayCanvasWithURL(const std::optional<platform::URL>& url, AdwickAd& ad);
    virtual void showClickToCallAlert(const std::optional<platform::URL>& phoneNumber,
                                      const std::optional<std::string>& acquisitionURL);
    virtual void showClickToContactsAlert(const std::optional<platform::Value>& contact,
                                          const std::optional<std::string>& acquisitionURL);
    // The store link cleaner's work; it ends in cleanerDidGenerateURL.
    virtual void cleanStoreURL(const std::optional<platform::URL>& url);
    void cleanerDidGenerateURL(const platform::URL& url);
    // AdwickStoreURLCleanerDelegate: opens the address and lets the cleaner go.
    void cleanerDidGenerateURL(AdwickStoreURLCleaner&, const platform::URL&) override;

    const std::shared_ptr<AdwickBrowserController>& browserController() const { return browserController_; }
    const std::shared_ptr<AdwickSearchViewController>& searchController() const { return searchController_; }
    const std::shared_ptr<AdwickCanvasController>& canvasController() const { return canvasController_; }

    // The end of the flip that brought in a fresh ad; the context is the retired view.
    void newAdAnimationDidStop(const std::string& animationID, bool finished, const std::any& context);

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

    static constexpr double freshAdInterval = 30.0;
    static constexpr double flipDuration = 0.7;
    static constexpr const char* newAdAnimationID = "newAdwickAd";
    // Tag of the view of the ad on show; a view being retired carries 0.
    static constexpr int displayedAdTag = 1;

protected:
    AdwickController() = default;

private:
    std::shared_ptr<AdwickAd> createAdWithInitiatedAdRequest();
    std::shared_ptr<AdwickSingleAdView> displayedAdView() const;
    void dispatchClick(AdwickAd&, const std::optional<platform::Value>& response);
    static void dropAd(std::shared_ptr<AdwickAd>& ad);

    std::weak_ptr<AdwickView> view_;
    std::weak_ptr<AdwickDelegate> delegate_;
    std::shared_ptr<AdwickAd> currentlyDisplayedAd_;
    std::shared_ptr<AdwickAd> loadingAd_;
    std::optional<platform::Date> lastRequestForFreshAd_;
    std::shared_ptr<AdwickBrowserController> browserController_;
    std::shared_ptr<AdwickSearchViewController> searchController_;
    std::shared_ptr<AdwickCanvasController> canvasController_;
    // Cleaners still following redirects; each goes when it reports.
    std::vector<std::shared_ptr<AdwickStoreURLCleaner>> storeURLCleaners_;
};
