#pragma once

namespace platform {

class Error;
class URLRequest;
class WebView;

// What started a navigation, as the load policy sees it.
enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// What a web view tells the object that drives it, always as a task of the
// main run loop, and only while the web view is alive.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Asked for every navigation the engine asks about, the view's own loads
    // and redirects included, a "javascript:" address and a click on an
    // in-page "javascript:" link too; the engine does not say whether a
    // navigation is the page's or one of its frames'
    // (WebView::decidingTrustedNavigation tells what may leave the page). Answering false leaves the page where it is; a
    // load the view was asked for then ends as cancelled (URLError -999).
    virtual bool shouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType) { return true; }
    // A server redirect of the main frame's navigation; by default the same
    // question as any navigation of type Other.
    virtual bool shouldFollowRedirectToRequest(WebView& view, const URLRequest& request)
    {
        return shouldStartLoadWithRequest(view, request, WebViewNavigationType::Other);
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    // `error` is of the URL loading domain (platform/net/URLError).
    virtual void didFailLoadWithError(WebView&, const Error&) {}
    // The engine's process that ran the page ended: killed for exceeding its
    // memory limit (URLError -1103) or crashed (-1). The page is gone; by
    // default this is one more failed load.
    virtual void webContentProcessDidTerminate(WebView& view, const Error& error) { didFailLoadWithError(view, error); }
};

}  // namespace platform
