/*
 * Shows a landing page in an embedded web view between a top bar (Done, then the page title or a
 * spinner) and a bottom toolbar (back, forward, stop or reload, action). The controller is the web
 * view's delegate: each load start, finish or failure rebuilds both bars, and every navigation and
 * redirect goes through applyLoadPolicy. That policy refuses file addresses, hands non-HTTP
 * addresses and certain map and video links to the application when the navigation may leave the
 * page, and gives store links to an AdwickStoreURLCleaner whose resulting address is then opened.
 * dismissModal and landingPageDidDisappear silence the page by dropping the cleaner and the
 * delegate. sharedSelf needs the controller owned by a shared_ptr, as create does.
 */
#include "ads/landing/AdwickBrowserController.h"

#include "ads/core/AdwickDelegate.h"
#include "ads/landing/AdwickLandingHosts.h"
#include "ads/landing/AdwickStoreURLCleaner.h"
#include "ads/services/AdwickImageCache.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/ASCII.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "platform/gfx/Image.h"
#include "platform/net/URLError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ActionSheet.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/NavigationItem.h"
#include "platform/ui/controls/Toolbar.h"
#include "platform/web/WebView.h"

using namespace platform;

std::shared_ptr<AdwickBrowserController> AdwickBrowserController::create() { return std::make_shared<AdwickBrowserController>(); }

AdwickBrowserController::AdwickBrowserController() = default;

AdwickBrowserController::~AdwickBrowserController()
{
    if (cleaner_)
        cleaner_->cancel();
    // Clears the delegate so the web view no longer calls into this controller.
    if (webView_)
        webView_->setDelegate({});
}

std::shared_ptr<AdwickBrowserController> AdwickBrowserController::sharedSelf()
{
    // shared_from_this yields a pointer of a base type, so it is cast to this class.
    return std::static_pointer_cast<AdwickBrowserController>(shared_from_this());
}

std::vector<std::string> AdwickBrowserController::browserIcons() { return {"back", "back_disable", "forward", "forward_disable"}; }

std::string AdwickBrowserController::localized(const std::string& english)
{
    return AdwickLocalizer::sharedLocalizer().localizedStringForKey(english);
}

void AdwickBrowserController::presentBrowserFromView(const std::shared_ptr<View>& bannerView, const std::optional<URL>& url)
{
    // A web view from an earlier presentation stops reporting here before it is replaced.
    if (webView_)
        webView_->setDelegate({});
    Rect screen = Screen::mainScreen().applicationFrame();
    // Leaves barHeight above and below for the two bars.
    webView_ = WebView::create({0, barHeight, screen.width(), screen.height() - 2 * barHeight});
    webView_->setDelegate(sharedSelf());
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    webView_->loadRequest(URLRequest(url));
    commandeerScreenFromAdView(bannerView, TransitionBackgroundExpand);
}

void AdwickBrowserController::loadViewWithBounds(const Rect& bounds)
{
    float width = bounds.width();
    float height = bounds.height();
    // A web view made before the view loaded is fitted to the real bounds here.
    if (webView_)
        webView_->setFrame({0, barHeight, width, height - 2 * barHeight});
    bottomToolbar_ = Toolbar::create({0, height - barHeight, width, barHeight});
    bottomToolbar_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
    topToolbar_ = NavigationBar::create({0, 0, width, barHeight});
    topToolbar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // The host may set the bar style and the tint; each is applied only when given.
    if (auto host = adwickDelegate()) {
        if (auto style = host->embeddedWebViewBarStyle()) {
            bottomToolbar_->setBarStyle(static_cast<BarStyle>(*style));
            topToolbar_->setBarStyle(static_cast<BarStyle>(*style));
        }
        if (auto tint = host->embeddedWebViewTintColor()) {
            bottomToolbar_->setTintColor(*tint);
            topToolbar_->setTintColor(*tint);
        }
    }
    topNavItem_ = NavigationItem::create("");
    topToolbar_->setItems({topNavItem_});
    refreshBottomToolbar();
    refreshTopToolbar();
    view()->addSubview(bottomToolbar_);
    view()->addSubview(topToolbar_);
    if (webView_)
        view()->addSubview(webView_);
}

void AdwickBrowserController::refreshTopToolbar()
{
    if (!topNavItem_ || !topToolbar_)
        return;
    std::weak_ptr<AdwickBrowserController> weak = sharedSelf();
    // The Done item is rebuilt on every refresh; its closure holds the controller weakly so the
    // bar does not keep it alive.
    topNavItem_->setLeftBarButtonItem(BarButtonItem::createSystem(BarButtonItem::SystemItem::Done, [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->dismissModal();
    }));
    std::string title;
    if (webView_ && webView_->isLoading()) {
        // One spinner per load, centred in the bar: a 320 × 44 bar puts it at (150, 12).
        if (!spinner_) {
            spinner_ = ActivityIndicatorView::create(ActivityIndicatorView::Style::White);
            spinner_->startAnimating();
            Rect bar = topToolbar_->bounds();
            spinner_->setFrame({(bar.width() - 20) * 0.5f, (bar.height() - 20) * 0.5f, 20, 20});
            topToolbar_->addSubview(spinner_);
        }
    } else {
        // The engine keeps the document's title current; reading it here is
        // what evaluating "document.title" would answer, without a round trip.
        if (webView_)
            title = webView_->title();
        // When the load ends the spinner goes and the title appears; while loading the title is
        // empty.
        if (spinner_) {
            spinner_->removeFromSuperview();
            spinner_.reset();
        }
    }
    topNavItem_->setTitle(title);
}

std::shared_ptr<BarButtonItem> AdwickBrowserController::barButtonItemWithImageName(
    const std::string& imageName, const std::string& disabledImageName, bool isEnabled, std::function<void()> action)
{
    // A disabled button shows the disabled image.
    auto image = AdwickImageCache::sharedCache().fetchImageNamed(isEnabled ? imageName : disabledImageName);
    auto item = BarButtonItem::createWithImage(image, BarButtonItem::Style::Plain, [action = std::move(action)](BarButtonItem&) {
        if (action)
            action();
    });
    item->setEnabled(isEnabled);
    return item;
}

void AdwickBrowserController::refreshBottomToolbar()
{
    if (!bottomToolbar_)
        return;
    std::weak_ptr<WebView> web = webView_;
    std::weak_ptr<AdwickBrowserController> weak = sharedSelf();
    // Builds an item action that calls the given WebView member on the web view, if it is still
    // alive; the weak pointer keeps the toolbar from holding the web view.
    auto onWebView = [web](void (WebView::*operation)()) {
        return [web, operation](BarButtonItem&) {
            if (auto view = web.lock())
                ((*view).*operation)();
        };
    };
    auto back = barButtonItemWithImageName("back", "back_disable", webView_ && webView_->canGoBack(), [web] {
        if (auto view = web.lock())
            view->goBack();
    });
    auto forward = barButtonItemWithImageName("forward", "forward_disable", webView_ && webView_->canGoForward(), [web] {
        if (auto view = web.lock())
            view->goForward();
    });
    auto space = BarButtonItem::createSystem(BarButtonItem::SystemItem::FlexibleSpace);
    bool loading = webView_ && webView_->isLoading();
    // Stop while loading, reload otherwise; the toolbar is rebuilt on every load event, so the
    // button switches with the page.
    auto stopOrRefresh = loading ? BarButtonItem::createSystem(BarButtonItem::SystemItem::Stop, onWebView(&WebView::stopLoading))
                                 : BarButtonItem::createSystem(BarButtonItem::SystemItem::Refresh, onWebView(&WebView::reload));
    auto action = BarButtonItem::createSystem(BarButtonItem::SystemItem::Action, [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->systemAction();
    });
    // The same flexible space item fills all three gaps.
    bottomToolbar_->setItems({back, space, forward, space, stopOrRefresh, space, action});
}

void AdwickBrowserController::systemAction()
{
    auto sheet = ActionSheet::create("", sharedSelf(), localized("Cancel"), std::nullopt,
        {localized("Open in Browser"), localized("Email link")});
    actionSheet_ = sheet;
    sheet->showFromToolbar(bottomToolbar_);
}

void AdwickBrowserController::actionSheetClickedButtonAtIndex(ActionSheet&, int buttonIndex)
{
    // Index 0 opens the page in the browser, 1 mails its address; any other index does nothing.
    if (buttonIndex == 0)
        launchBrowser();
    else if (buttonIndex == 1)
        mail();
}

void AdwickBrowserController::launchBrowser()
{
    if (!webView_)
        return;
    if (auto url = webView_->request().url())
        Application::shared().openURL(*url);
}

std::string AdwickBrowserController::mailtoAddress(const std::string& title, const std::string& address)
{
    const auto& strict = URL::allowedInQueryComponent();
    return "mailto:?subject=" + URL::percentEscape(title, strict) + "&body=" + URL::percentEscape(address, strict);
}

void AdwickBrowserController::mail()
{
    if (!webView_)
        return;
    auto request = webView_->request();
    // Without an address the mail body is empty.
    std::string address = request.url() ? request.url()->absoluteString() : std::string();
    if (auto url = URL::parse(mailtoAddress(webView_->title(), address)))
        Application::shared().openURL(*url);
}

void AdwickBrowserController::dismissModal()
{
    // The page is silenced before the screen is given back.
    silencePage();
    relinquishScreen();
}

void AdwickBrowserController::landingPageDidDisappear()
{
    silencePage();
    // Off the screen, the page's engine view lingers a while on its own,
    // showing a blank page that ends the closed page's scripts and timers;
    // then it goes, and with the last one the engine lets go of its
    // processes.
    if (!webView_)
        return;
    // Moving leaves webView_ empty; the timer's closure holds a reference to the web view until
    // the timer fires after webViewLingerInterval.
    auto lingering = std::move(webView_);
    lingering->loadRequest(URLRequest(URL::parse("about:blank")));
    lingering->removeFromSuperview();
    Timer::scheduled(webViewLingerInterval, false, [lingering](Timer&) {});
}

void AdwickBrowserController::silencePage()
{
    if (cleaner_) {
        cleaner_->cancel();
        cleaner_.reset();
    }
    // Nothing of the page reaches this controller, the phone or the
    // application any more, and a load still under way stops.
    if (webView_ && webView_->delegate()) {
        // Checking the delegate first makes calls after the first one do nothing.
        webView_->setDelegate({});
        webView_->stopLoading();
    }
}

bool AdwickBrowserController::shouldStartLoadWithRequest(WebView& view, const URLRequest& request, WebViewNavigationType)
{
    // An address the policy cannot read cannot pass it: the engine would
    // otherwise load what no rule below has looked at.
    if (!request.url())
        return false;
    // Each new navigation clears the store-link mark, so only its own redirects are treated as
    // part of a store link.
    navigationIsStoreLink_ = false;
    return applyLoadPolicy(*request.url(), true, view.decidingTrustedNavigation());
}

bool AdwickBrowserController::shouldFollowRedirectToRequest(WebView& view, const URLRequest& request)
{
    if (!request.url())
        return false;
    // A redirect inside a store-link navigation cannot start a second cleaner.
    return applyLoadPolicy(*request.url(), !navigationIsStoreLink_, view.decidingTrustedNavigation());
}

bool AdwickBrowserController::applyLoadPolicy(const URL& url, bool mayStartCleaner, bool mayLeavePage)
{
    const std::string& scheme = url.scheme();
    auto& application = Application::shared();
    if (ASCII::equalIgnoringCase(scheme, "file"))
        return false;
    if (ASCII::equalIgnoringCase(scheme, "about"))
        return true;
    // Only what the user asked for leaves the page: a frame, or a page
    // acting on its own, opens none of the phone's screens.
    if (!url.isHTTP()) {
        // The phone answers (a call, a mail, the store); the page stays as
        // it is, without an engine failure for an address it cannot load.
        if (mayLeavePage)
            application.openURL(url);
        // The page never loads a non-HTTP address itself.
        return false;
    }
    std::string host = ASCII::lowercased(url.host());
    // Map links go to the application when allowed, and the page loads them too.
    for (std::string_view prefix : AdwickLandingHosts::mapHostPrefixes) {
        if (host.starts_with(prefix)) {
            if (mayLeavePage)
                application.openURL(url);
            return true;
        }
    }
    std::string video(AdwickLandingHosts::videoHost);
    if ((host == video || host == "www." + video) && (url.path().starts_with("/watch") || url.path().starts_with("/v/"))) {
        if (mayLeavePage)
            application.openURL(url);
        return true;
    }
    // A store link starts a cleaner only for a navigation the user made and that may start one;
    // any earlier cleaner is cancelled, and the page still loads the link.
    if (mayStartCleaner && mayLeavePage && AdwickStoreURLCleaner::isStoreURL(url)) {
        navigationIsStoreLink_ = true;
        if (cleaner_)
            cleaner_->cancel();
        cleaner_ = AdwickStoreURLCleaner::create(url, sharedSelf());
        return true;
    }
    return true;
}

void AdwickBrowserController::webViewDidStartLoad(WebView&)
{
    refreshBottomToolbar();
    refreshTopToolbar();
}

void AdwickBrowserController::webViewDidFinishLoad(WebView&)
{
    refreshBottomToolbar();
    refreshTopToolbar();
}

std::optional<std::string> AdwickBrowserController::messageForErrorCode(int code)
{
    switch (code) {
    // A cancelled load gets no message, so no alert.
    case URLError::Cancelled: return std::nullopt;
    case URLError::BadURL:
    case URLError::UnsupportedURL:
        return "That page is not supported.";
    case URLError::TimedOut:
    case URLError::CannotConnectToHost:
    case URLError::NetworkConnectionLost:
    case URLError::ResourceUnavailable:
    case URLError::NotConnectedToInternet:
    case URLError::CannotLoadFromNetwork:
        return "Couldn't connect to that page.";
    case URLError::FileDoesNotExist:
    case URLError::FileIsDirectory:
        return "That file can't be displayed.";
    case URLError::DataLengthExceedsMaximum: return "That page is too large to load.";
    default: break;
    }
    // Codes outside the switch fall into ranges: -1202, for example, gives "That page is not
    // secure.", and any other code the general message.
    if (code <= -3000 && code >= -3005)
        return "That file can't be displayed.";
    if (code <= -1200 && code >= -1204)
        return "That page is not secure.";
    return "That page could not be loaded.";
}

void AdwickBrowserController::didFailLoadWithError(WebView&, const Error& error)
{
    refreshBottomToolbar();
    refreshTopToolbar();
    auto message = messageForErrorCode(error.code());
    // A page already closed has nobody to tell.
    if (!message || !isPresenting())
        return;
    Log::write("Adwick: the browser says \"" + *message + "\"");
    // The alert is held in failureAlert_ while it shows.
    auto alert = AlertView::create(localized("Whoops"), localized(*message), {}, localized("Ok"));
    failureAlert_ = alert;
    alert->show();
}

void AdwickBrowserController::webContentProcessDidTerminate(WebView& view, const Error& error)
{
    // The page is gone: it closes as after a failed load, with its alert.
    didFailLoadWithError(view, error);
    // Closes only if the failure left the page presenting; a cancelled code shows no alert but
    // still closes.
    if (isPresenting())
        dismissModal();
}

void AdwickBrowserController::cleanerDidGenerateURL(AdwickStoreURLCleaner& reporter, const URL& url)
{
    Application::shared().openURL(url);
    // The address is opened whichever cleaner reports; only the current one is released.
    if (cleaner_.get() == &reporter)
        cleaner_.reset();
}
