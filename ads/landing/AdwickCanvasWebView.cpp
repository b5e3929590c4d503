#include "ads/landing/AdwickCanvasWebView.h"

#include "ads/landing/AdwickModalViewController.h"
#include "ads/services/AdwickNetworkHosts.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/core/UTF8.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

using namespace platform;

std::shared_ptr<AdwickCanvasWebView> AdwickCanvasWebView::create(const Rect& frame)
{
    auto canvas = std::make_shared<AdwickCanvasWebView>(frame);
    // Its own delegate, without owning itself.
    canvas->setDelegate(std::static_pointer_cast<WebViewDelegate>(canvas));
    return canvas;
}

AdwickCanvasWebView::AdwickCanvasWebView(const Rect& frame) : WebView(frame) {}

AdwickCanvasWebView::~AdwickCanvasWebView()
{
    if (timeout_)
        timeout_->invalidate();
}

std::shared_ptr<AdwickCanvasWebView> AdwickCanvasWebView::sharedSelf()
{
    return std::static_pointer_cast<AdwickCanvasWebView>(shared_from_this());
}

URL AdwickCanvasWebView::canvasPageURL() { return *URL::parse(AdwickNetworkHosts::staticContentURL(canvasPagePath)); }

void AdwickCanvasWebView::setCanvasTitle(std::string title)
{
    title.resize(UTF8::prefix(title, maximumTitleBytes).size());
    canvasTitle_ = std::move(title);
}

void AdwickCanvasWebView::setCanvasUrl(const std::optional<URL>& url)
{
    canvasUrl_ = (url ? url->absoluteString() : std::string()) + "#sdk";
}

void AdwickCanvasWebView::startLoadingCanvas()
{
    loadRequest(URLRequest(canvasPageURL(), URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, canvasTimeoutInterval));

    auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::Gray);
    Rect own = bounds();
    spinner->setFrame({(own.width() - spinnerSide) * 0.5f, (own.height() - spinnerSide) * 0.5f, spinnerSide, spinnerSide});
    spinner->setTag(spinnerTag);
    spinner->startAnimating();
    addSubview(spinner);

    // The engine has no time limit of its own for a page that never
    // arrives; the canvas gives up on it as the request's time-out says.
    if (timeout_)
        timeout_->invalidate();
    std::weak_ptr<AdwickCanvasWebView> weak = sharedSelf();
    timeout_ = Timer::scheduled(canvasTimeoutInterval, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self || !self->initialLoad_)
            return;
        self->stopLoading();
        self->dismiss();
    });
}

void AdwickCanvasWebView::dismiss()
{
    auto target = controller();
    if (!target || !dismissSelector_ || dismissed_)
        return;
    dismissed_ = true;
    Log::write("Adwick: the canvas closes");
    // The controller may let go of this view while closing.
    RunLoop::main().keepAliveUntilEndOfTurn(sharedSelf());
    ((*target).*dismissSelector_)();
}

void AdwickCanvasWebView::webviewIsFromAdwick(std::function<void(bool)> answer)
{
    stringByEvaluatingJavaScript(recognitionScript, [answer = std::move(answer)](ErrorOr<std::string> result) {
        // A script that cannot run is no canvas page either.
        answer(!result.isError() && result.value() != "undefined");
    });
}

std::string AdwickCanvasWebView::callbackScript(const std::string& url, const std::string& title)
{
    return "cb(" + javaScriptStringLiteral(url) + ", " + javaScriptStringLiteral(title) + ")";
}

std::map<std::string, std::string> AdwickCanvasWebView::dictionaryWithQueryString(std::string_view query)
{
    std::map<std::string, std::string> dictionary;
    for (;;) {
        size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos && equals != 0) {
            auto key = URL::percentUnescape(piece.substr(0, equals), URL::Decoding::ASCII);
            auto value = URL::percentUnescape(piece.substr(equals + 1), URL::Decoding::ASCII);
            if (key && value)
                dictionary[*key] = *value;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return dictionary;
}

bool AdwickCanvasWebView::shouldStartLoadWithRequest(WebView& view, const URLRequest& request, WebViewNavigationType)
{
    // An address our parser refuses is no command, and nothing here can
    // judge it: it does not load, as in the browser.
    if (!request.url())
        return false;
    const URL& url = *request.url();
    if (url.scheme() != commandScheme)
        return true;
    // A frame, or the page acting without a tap, commands nothing.
    if (view.decidingTrustedNavigation())
        performCommand(url);
    return false;
}

void AdwickCanvasWebView::performCommand(const URL& url)
{
    // Once the canvas has asked to close, or without anyone to close it,
    // the page commands nothing.
    auto target = controller();
    if (!target || dismissed_ || url.scheme() != commandScheme)
        return;
    auto parameters = dictionaryWithQueryString(url.query().value_or(""));
    if (url.host() == "launch") {
        // Only a canvas in front of the user launches: the phone's screen
        // that a launch opens comes in front, so a page cannot pile up
        // launches behind it. Without an address that parses there is
        // nothing to open.
        auto it = parameters.find("url");
        if (!target->isKeyWindow() || it == parameters.end())
            return;
        if (auto address = URL::parse(it->second))
            Application::shared().openURL(*address);
    } else if (url.host() == "closecanvas") {
        dismiss();
    }
}

void AdwickCanvasWebView::webViewDidFinishLoad(WebView&)
{
    if (!initialLoad_)
        return;
    unsigned load = ++finishedLoads_;
    if (auto spinner = viewWithTag(spinnerTag); spinner && spinner.get() != this)
        spinner->removeFromSuperview();
    std::weak_ptr<AdwickCanvasWebView> weak = sharedSelf();
    webviewIsFromAdwick([weak, load](bool isCanvasPage) {
        auto self = weak.lock();
        // Only the answer about the page that finished last counts.
        if (!self || !self->initialLoad_ || load != self->finishedLoads_)
            return;
        self->pageDidFinishFirstLoad(isCanvasPage);
    });
}

void AdwickCanvasWebView::pageDidFinishFirstLoad(bool isCanvasPage)
{
    if (!isCanvasPage) {
        dismiss();
        return;
    }
    initialLoad_ = false;
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
    stringByEvaluatingJavaScript(callbackScript(canvasUrl_, canvasTitle_), {});
}

void AdwickCanvasWebView::didFailLoadWithError(WebView&, const Error&)
{
    if (initialLoad_)
        dismiss();
}

void AdwickCanvasWebView::webContentProcessDidTerminate(WebView&, const Error&)
{
    // The page is gone, recognised or not: nothing is left to show.
    dismiss();
}

void AdwickCanvasWebView::closeWhileLoading()
{
    if (!initialLoad_)
        return;
    stopLoading();
    dismiss();
}
