#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/LiveObjectCounter.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/TextInput.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WebViewDelegate;
enum class WebViewNavigationType;

// A view that shows web pages. The page is laid out and drawn by the
// process's web engine (WebEngine) off screen; its pixels are this view's
// drawing, so the compositor moves, fades and flips them like any other
// view's and screenshots show them. Taps on the view become clicks on the
// page, drags scroll it, and while a field of the page has the focus the
// keyboard types into it.
//
// Loads report to the delegate on the main run loop; failures carry URL
// loading errors (platform/net/URLError).
class WebView : public View, public TextInput {
public:
    static std::shared_ptr<WebView> create(const Rect& frame = {});
    explicit WebView(const Rect& frame);
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // A request without a URL, or a web view without an engine, fails (on
    // the run loop) with "bad URL" or "cannot load from network".
    void loadRequest(const URLRequest&);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // Web views whose load has begun and not yet ended, in the whole process.
    static size_t loadingCount();
    // The request of the page shown or being loaded: the last one asked for
    // until the engine has an address of its own.
    URLRequest request() const;
    // The document's title: as the engine last reported it, and as the page
    // itself answered at the end of its load (before the delegate hears of it).
    std::string title() const;

    // Runs a script in the page. The engine answers asynchronously; the
    // completion gets the result as text, on the main run loop, and is
    // dropped when the web view goes away first.
    using ScriptCompletion = std::function<void(ErrorOr<std::string>)>;
    void stringByEvaluatingJavaScript(const std::string& script, ScriptCompletion completion);

    // A double-quoted JavaScript string literal that evaluates to `text`
    // exactly, whatever it holds: only printable ASCII other than quotes,
    // backslash and angle brackets is written as is, so the literal can end
    // neither itself nor a script element; bytes that are not UTF-8 become
    // U+FFFD.
    static std::string javaScriptStringLiteral(std::string_view text);

    // Pages are always laid out at the view's width in CSS pixels (the
    // engine draws them at 2 pixels a point), which is what fitting means
    // for pages written for a phone; the flag is kept for those who set it.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool);

    // True while the delegate decides a navigation the view was asked for
    // (a load, reload, back or forward, or a server redirect that follows
    // one) or that follows a tap on the page; false for what a page or one
    // of its frames starts on its own. Only the former should leave the
    // page: open the phone's handlers or command the application.
    bool decidingTrustedNavigation() const { return decidingTrustedNavigation_; }

    // Whether an engine draws this view (false without a display).
    bool hasEngine() const { return engine_ != nullptr; }
    // Counts the engine's repaints of the page, for those who wait for one.
    uint64_t contentGeneration() const { return contentGeneration_; }

    void drawRect(GraphicsContext&, const Rect&) override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;

    // TextInput: typing from the keyboard goes to the page's focused field.
    std::string text() const override { return {}; }
    void insertText(std::string_view) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    void keyboardDidDetach() override {}

    // Pixels of the engine's pictures per point.
    static constexpr float pixelScale = 2;
    // Movement (points) after which a touch scrolls instead of clicking.
    static constexpr float dragThreshold = 6;

private:
    struct Engine;
    friend struct Engine;

    std::weak_ptr<WebView> weakSelf();
    void syncEngineSize();
    void failSoon(Error);
    // Asks the delegate, on the run loop, about a navigation; `answer` gets
    // its verdict (yes without a delegate).
    void decide(std::string uri, WebViewNavigationType, bool redirect, bool trusted, std::function<void(bool)> answer);
    // The script of a "javascript:" address; nothing for other addresses.
    static std::optional<std::string> scriptOfAddress(std::string_view address);
    void contentDidChange();
    void sendClick(Point);
    void sendScroll(Point at, float dx, float dy);
    void updateKeyboardForFocus();

    std::unique_ptr<Engine> engine_;
    std::weak_ptr<WebViewDelegate> delegate_;
    URLRequest lastRequest_;
    std::string title_;
    bool scalesPageToFit_ = false;
    bool redrawPosted_ = false;
    uint64_t contentGeneration_ = 0;
    std::optional<Point> touchStart_;
    // Live objects of this class, for diagnostics.
    static LiveObjectCounter liveCounter;
    LiveObjectCounter::Instance liveInstance_ {liveCounter};
    bool dragging_ = false;
    bool decidingTrustedNavigation_ = false;
};

}  // namespace platform
