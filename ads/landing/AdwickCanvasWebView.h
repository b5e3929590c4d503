#pragma once

#include "platform/core/URL.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewDelegate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AdwickModalViewController;

namespace platform {
class Timer;
}

// The canvas: a fixed-size web view that always loads the ad network's one
// canvas page, recognises it by its global `adwick` object and then tells it,
// by calling the page's `cb`, which ad address and title to show. The page
// speaks back by navigating to "adwick:" addresses: "launch?url=…" has the
// phone open an address, "closecanvas" closes the canvas. A first page that
// fails, never arrives or is not the canvas page closes the canvas too.
class AdwickCanvasWebView : public platform::WebView, public platform::WebViewDelegate {
public:
    using DismissSelector = void (AdwickModalViewController::*)();

    static std::shared_ptr<AdwickCanvasWebView> create(const platform::Rect& frame);
    explicit AdwickCanvasWebView(const platform::Rect& frame);
    ~AdwickCanvasWebView() override;

    static constexpr const char* canvasPagePath = "/static/iphone/canvas.html";
    static constexpr double canvasTimeoutInterval = 600;
    static constexpr int spinnerTag = 1;
    static constexpr float spinnerSide = 20;
    static constexpr const char* commandScheme = "adwick";
    static constexpr const char* recognitionScript = "typeof(adwick)";

    // The canvas page's address on the static-content host.
    static platform::URL canvasPageURL();

    std::shared_ptr<AdwickModalViewController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<AdwickModalViewController> controller) { controller_ = std::move(controller); }
    DismissSelector dismissSelector() const { return dismissSelector_; }
    void setDismissSelector(DismissSelector selector) { dismissSelector_ = selector; }

    // The ad's address with "#sdk" appended to its text (just "#sdk"
    // without an address).
    const std::string& canvasUrl() const { return canvasUrl_; }
    void setCanvasUrl(const std::optional<platform::URL>& url);
    const std::string& canvasTitle() const { return canvasTitle_; }
    // The ad's title, from the ad server, goes into a script for the page:
    // its first maximumTitleBytes only (cut between characters).
    void setCanvasTitle(std::string title);
    static constexpr size_t maximumTitleBytes = 4096;

    // True until the canvas page has been recognised and told its address
    // and title.
    bool initialLoad() const { return initialLoad_; }

    // Loads the canvas page (no cached copy, 600 s to arrive) and turns
    // the gray spinner until it has.
    void startLoadingCanvas();

    // Answers, on the run loop, whether the page shown has the canvas
    // page's `adwick` object.
    void webviewIsFromAdwick(std::function<void(bool)> answer);

    // The script that hands the page its address and title: both as string
    // literals, so any text arrives exactly as it is.
    static std::string callbackScript(const std::string& url, const std::string& title);

    // "k=v&…" to a dictionary: pieces without "=" or starting with it are
    // skipped, only the first "=" splits, escapes are decoded as ASCII (a
    // piece whose escapes do not decode is skipped), a later key wins.
    static std::map<std::string, std::string> dictionaryWithQueryString(std::string_view query);

    // Carries out a command address ("adwick://launch?url=…",
    // "adwick://closecanvas"); the delegate does so only for navigations
    // the user started (WebView::decidingTrustedNavigation).
    void performCommand(const platform::URL&);

    // WebViewDelegate: the command protocol and the first load.
    bool shouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void didFailLoadWithError(platform::WebView&, const platform::Error&) override;
    void webContentProcessDidTerminate(platform::WebView&, const platform::Error&) override;

    // Closes the canvas if its page has not been recognised yet (a tap
    // beside it while it loads); a recognised page stays.
    void closeWhileLoading();

private:
    std::shared_ptr<AdwickCanvasWebView> sharedSelf();
    void dismiss();
    void pageDidFinishFirstLoad(bool isCanvasPage);

    std::weak_ptr<AdwickModalViewController> controller_;
    DismissSelector dismissSelector_ = nullptr;
    std::string canvasUrl_ = "#sdk";
    std::string canvasTitle_;
    bool initialLoad_ = true;
    // The controller has been asked to close the canvas.
    bool dismissed_ = false;
    // Counts finished loads, so that only the latest one's recognition counts.
    unsigned finishedLoads_ = 0;
    std::shared_ptr<platform::Timer> timeout_;
};
