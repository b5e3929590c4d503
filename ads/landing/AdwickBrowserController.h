#pragma once

#include "ads/landing/AdwickModalViewController.h"
#include "ads/landing/AdwickStoreURLCleanerDelegate.h"
#include "platform/core/URL.h"
#include "platform/ui/controls/ActionSheetDelegate.h"
#include "platform/web/WebViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdwickDelegate;
class AdwickStoreURLCleaner;

namespace platform {
class ActivityIndicatorView;
class AlertView;
class BarButtonItem;
class NavigationBar;
class NavigationItem;
class Toolbar;
class WebView;
}

// The landing page for ads whose click opens a web page: the page between a
// navigation bar (Done, spinner, title) and a toolbar (back, forward, reload
// or stop, and an action sheet to open the page outside or mail its link).
// Local files stay out, map, video and non-web links go to the system, and
// store links are resolved by a store link cleaner.
class AdwickBrowserController : public AdwickModalViewController,
                                public platform::WebViewDelegate,
                                public platform::ActionSheetDelegate,
                                public AdwickStoreURLCleanerDelegate {
public:
    static std::shared_ptr<AdwickBrowserController> create();
    AdwickBrowserController();
    ~AdwickBrowserController() override;

    static constexpr float barHeight = 44;
    static constexpr double webViewLingerInterval = 10.0;

    // The bottom bar's icons, in the image cache's names.
    static std::vector<std::string> browserIcons();

    void presentBrowserFromView(const std::shared_ptr<platform::View>& bannerView, const std::optional<platform::URL>& url);

    void loadViewWithBounds(const platform::Rect&) override;
    void refreshTopToolbar();
    void refreshBottomToolbar();
    static std::shared_ptr<platform::BarButtonItem> barButtonItemWithImageName(
        const std::string& imageName, const std::string& disabledImageName, bool isEnabled, std::function<void()> action);

    void systemAction();
    void launchBrowser();
    void mail();
    // Done: the page closes, and nothing in it acts any more.
    void dismissModal();
    void landingPageDidDisappear() override;

    // The alert text for a load failure, in English (the localizer's key);
    // nothing for a cancelled load.
    static std::optional<std::string> messageForErrorCode(int code);
    // "mailto:" with the title as subject and the address as body, each
    // escaped so that neither can end its field or add another.
    static std::string mailtoAddress(const std::string& title, const std::string& address);

    // `mayLeavePage`: the navigation is one the user asked for
    // (WebView::decidingTrustedNavigation); only such a one opens the
    // phone's screens or starts a store link's cleaner.
    bool applyLoadPolicy(const platform::URL&, bool mayStartCleaner, bool mayLeavePage);

    // WebViewDelegate
    bool shouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType) override;
    // The hops of a store link the cleaner already follows start no cleaner
    // of their own: the phone opens the store once.
    bool shouldFollowRedirectToRequest(platform::WebView&, const platform::URLRequest&) override;
    void webViewDidStartLoad(platform::WebView&) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void didFailLoadWithError(platform::WebView&, const platform::Error&) override;
    void webContentProcessDidTerminate(platform::WebView&, const platform::Error&) override;
    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(platform::ActionSheet&, int buttonIndex) override;
    // AdwickStoreURLCleanerDelegate
    void cleanerDidGenerateURL(AdwickStoreURLCleaner&, const platform::URL&) override;

    std::shared_ptr<AdwickDelegate> adwickDelegate() const { return adwickDelegate_.lock(); }
    void setAdwickDelegate(std::weak_ptr<AdwickDelegate> delegate) { adwickDelegate_ = std::move(delegate); }

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::Toolbar>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<platform::NavigationBar>& topToolbar() const { return topToolbar_; }
    const std::shared_ptr<platform::NavigationItem>& topNavItem() const { return topNavItem_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<AdwickStoreURLCleaner>& cleaner() const { return cleaner_; }
    std::shared_ptr<platform::ActionSheet> actionSheet() const { return actionSheet_.lock(); }
    std::shared_ptr<platform::AlertView> failureAlert() const { return failureAlert_.lock(); }

private:
    std::shared_ptr<AdwickBrowserController> sharedSelf();
    static std::string localized(const std::string& english);
    void silencePage();

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::Toolbar> bottomToolbar_;
    std::shared_ptr<platform::NavigationBar> topToolbar_;
    std::shared_ptr<platform::NavigationItem> topNavItem_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<AdwickStoreURLCleaner> cleaner_;
    std::weak_ptr<AdwickDelegate> adwickDelegate_;
    std::weak_ptr<platform::ActionSheet> actionSheet_;
    std::weak_ptr<platform::AlertView> failureAlert_;
    // Whether the navigation under way began at a store link.
    bool navigationIsStoreLink_ = false;
};
