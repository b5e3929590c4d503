#include "platform/web/WebView.h"

#include "platform/core/ASCII.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/net/URLError.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/web/GLibTimeout.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebErrorTranslator.h"
#include "platform/web/WebViewDelegate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform {

LiveObjectCounter WebView::liveCounter("webviews");

namespace {

WebViewNavigationType navigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebViewNavigationType::FormResubmitted;
    default: return WebViewNavigationType::Other;
    }
}

// Where in-page "javascript:" links are caught before the engine runs them:
// a world of our own that the page's scripts cannot see into, and a channel
// from it to this process.
constexpr const char* guardWorld = "tarnwick-guard";
constexpr const char* scriptLinkChannel = "scriptLink";

// A click on a link to a "javascript:" address is held back and its address
// sent here, so the load policy decides it as any other navigation. The
// listener is the first on the window, in the capture phase, so a page can
// neither run before it nor stop it.
constexpr const char* scriptLinkGuard =
    "window.addEventListener('click',function(e){"
    "var t=e.target;var a=t&&t.closest?t.closest('a[href],area[href]'):null;"
    "if(!a)return;var h=a.getAttribute('href')||'';"
    "if(!/^[\\s\\u0000-\\u001f]*javascript:/i.test(h))return;"
    "e.preventDefault();"
    "try{window.webkit.messageHandlers.scriptLink.postMessage(a.href||h);}catch(x){}"
    "},true);";

constexpr const char* focusIsEditableScript =
    "(function(){var e=document.activeElement;"
    "return !!(e&&(e.isContentEditable||e.tagName==='TEXTAREA'||(e.tagName==='INPUT'&&!/^(button|submit|reset|checkbox|radio|image|file|hidden|range|color)$/i.test(e.type))));})()";

}  // namespace

// The engine's widgets and signal connections for one view. Signals carry a
// pointer to this object, which the view owns; the destructor disconnects
// them before anything goes.
struct WebView::Engine {
    WebView& owner;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GCancellable* cancellable = nullptr;
    WebKitUserContentManager* userContent = nullptr;
    // Set from the end of a load we reported (a failure, a stop, a time-out)
    // until the engine starts the next one: the engine's own late failure
    // report for it is not a second end.
    bool failedThisLoad = false;
    // A load was asked for or started and its end has not been reported.
    bool awaitingEnd = false;
    // Every engine's load between its start and its end, for settle-style waits.
    static inline size_t enginesAwaitingEnd = 0;
    void setAwaitingEnd(bool awaiting)
    {
        if (awaiting != awaitingEnd)
            awaiting ? ++enginesAwaitingEnd : --enginesAwaitingEnd;
        awaitingEnd = awaiting;
        if (awaiting)
            restartTimeout();
        else
            cancelTimeout();
    }

    // Stops what is loading, and what is still waiting for the policy's
    // answer (a navigation allowed after the stop would start afresh). The
    // load ends now, as cancelled, whether or not the engine had begun it.
    uint64_t stopCount = 0;
    void stop()
    {
        ++stopCount;
        if (awaitingEnd)
            reportFailure(URLError::make(URLError::Cancelled));
        webkit_web_view_stop_loading(view);
    }

    void cancelTimeout() { timeout.cancel(); }

    // The engine's own loads have no time limit; a load that shows no
    // progress for the request's time-out is stopped and fails as timed out.
    void restartTimeout()
    {
        cancelTimeout();
        if (!awaitingEnd || timeoutInterval <= 0)
            return;
        auto milliseconds = static_cast<guint>(std::min(timeoutInterval * 1000.0, 24.0 * 3600 * 1000));
        timeout.start(std::max(1u, milliseconds), [this] {
            reportFailure(URLError::make(URLError::TimedOut));
            stop();
        });
    }
    // Counts the loads that started, so a late answer can tell it is stale.
    uint64_t loadNumber = 0;
    // The engine's last picture of the page, and whether a newer one is
    // being taken or wanted.
    cairo_surface_t* picture = nullptr;
    bool pictureInFlight = false;
    bool pictureWanted = false;
    // Only the latest request's answer counts: a request made before a
    // navigation commits may go to a page that is being replaced and
    // never be answered.
    uint64_t latestPictureRequest = 0;
    int pictureRetries = 0;
    GLibTimeout retryTimeout;
    GLibTimeout focusTimeout;
    // The load's time-out: seconds without a sign of progress before it
    // fails as timed out, as URL loads do (0: none).
    double timeoutInterval = 0;
    GLibTimeout timeout;
    // The next navigation decided is the view's own (a load, reload, back or
    // forward it was asked for), and whether the chain of server redirects
    // being followed began at a trusted navigation.
    bool ownNavigationPending = false;
    bool redirectChainTrusted = false;
    int pixelWidth = 0;
    int pixelHeight = 0;

    WebEngine& engine;

    explicit Engine(WebView& owner, WebEngine& engine) : owner(owner), engine(engine)
    {
        engine.viewWillStart();
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        WebKitUserScript* guard = webkit_user_script_new_for_world(scriptLinkGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, guardWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, guard);
        webkit_user_script_unref(guard);
        webkit_user_content_manager_register_script_message_handler_in_world(content, scriptLinkChannel, guardWorld);
        g_signal_connect(content, "script-message-received::scriptLink", G_CALLBACK(onScriptLink), this);
        userContent = content;
        view = WEBKIT_WEB_VIEW(g_object_ref_sink(engine.createView(content)));
        webkit_web_view_set_zoom_level(view, pixelScale);
        window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        cancellable = g_cancellable_new();
        g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(onTLSFailed), this);
        g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
        g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
        g_signal_connect(view, "notify::is-loading", G_CALLBACK(onLoadingChanged), this);
        g_signal_connect(view, "notify::title", G_CALLBACK(onTitleChanged), this);
        g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
        g_signal_connect(window, "damage-event", G_CALLBACK(onDamage), this);
    }

    ~Engine()
    {
        setAwaitingEnd(false);
        retryTimeout.cancel();
        focusTimeout.cancel();
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (picture)
            cairo_surface_destroy(picture);
        g_signal_handlers_disconnect_by_data(view, this);
        g_signal_handlers_disconnect_by_data(window, this);
        g_signal_handlers_disconnect_by_data(userContent, this);
        webkit_user_content_manager_unregister_script_message_handler_in_world(userContent, scriptLinkChannel, guardWorld);
        g_object_unref(userContent);
        webkit_web_view_stop_loading(view);
        gtk_widget_destroy(window);
        g_object_unref(view);
        engine.viewDidEnd();
    }

    void resize(int width, int height)
    {
        if (width == pixelWidth && height == pixelHeight)
            return;
        pixelWidth = width;
        pixelHeight = height;
        gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
        gtk_window_resize(GTK_WINDOW(window), width, height);
        gtk_widget_show_all(window);
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        bool gesture = webkit_navigation_action_is_user_gesture(action);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A phone has one page at a time: a link aimed at a new window
            // opens here, through this view's own policy, as the tap asked.
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            webkit_policy_decision_ignore(decision);
            if (uri && gesture) {
                self->ownNavigationPending = true;
                webkit_web_view_load_uri(self->view, uri);
            }
            return TRUE;
        }
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        WebViewNavigationType kind = navigationType(webkit_navigation_action_get_navigation_type(action));
        bool redirect = webkit_navigation_action_is_redirect(action);
        // The engine does not say which frame a navigation is for. What may
        // leave the page is what the view was asked to load (and the
        // redirects that follow it) or what follows a tap; a frame's load
        // on its own is neither.
        bool trusted = self->redirectChainTrusted;
        if (!redirect) {
            trusted = gesture || std::exchange(self->ownNavigationPending, false);
            self->redirectChainTrusted = trusted;
        }
        g_object_ref(decision);
        auto weak = self->owner.weakSelf();
        self->owner.decide(uri ? uri : "", kind, redirect, trusted, [decision, weak, stops = self->stopCount](bool allow) {
            if (auto owner = weak.lock(); owner && owner->engine_ && owner->engine_->stopCount != stops)
                allow = false;
            if (allow)
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
        });
        return TRUE;
    }

    // A click on an in-page "javascript:" link, held back by the guard
    // script: it runs only if the policy lets it, in the page it came from.
    static void onScriptLink(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!value || !jsc_value_is_string(value))
            return;
        char* text = jsc_value_to_string(value);
        std::string address = text ? text : "";
        g_free(text);
        auto weak = self->owner.weakSelf();
        self->owner.decide(address, WebViewNavigationType::LinkClicked, false, true, [weak, address](bool allow) {
            auto owner = weak.lock();
            if (!allow || !owner || !owner->engine_)
                return;
            auto script = scriptOfAddress(address);
            if (script)
                webkit_web_view_evaluate_javascript(owner->engine_->view, script->c_str(), static_cast<gssize>(script->size()), nullptr,
                    nullptr, owner->engine_->cancellable, nullptr, nullptr);
        });
    }

    static void onProgress(WebKitWebView*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        if (self->awaitingEnd)
            self->restartTimeout();
    }

    // The page's process ended under it: killed for using too much memory,
    // or crashed. The page is gone whatever was loading; the driver hears of
    // it as of a failed load.
    static gboolean onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            return FALSE;
        auto* engine = WebEngine::shared();
        bool memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || (engine && engine->endedForMemoryRecently());
        Log::write(memory ? "web: the page's process went over its memory limit and was ended" : "web: the page's process crashed");
        Error error = memory ? URLError::make(URLError::DataLengthExceedsMaximum) : URLError::make(URLError::Unknown);
        self->failedThisLoad = true;
        self->setAwaitingEnd(false);
        auto weak = self->owner.weakSelf();
        RunLoop::main().post([weak, error = std::move(error)] {
            if (auto owner = weak.lock(); owner && owner->delegate())
                owner->delegate()->webContentProcessDidTerminate(*owner, error);
        });
        return FALSE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        auto weak = self->owner.weakSelf();
        if (event == WEBKIT_LOAD_STARTED) {
            ++self->loadNumber;
            self->failedThisLoad = false;
            self->setAwaitingEnd(true);
            RunLoop::main().post([weak] {
                if (auto owner = weak.lock(); owner && owner->delegate())
                    owner->delegate()->webViewDidStartLoad(*owner);
            });
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            // The page shown changed hands: ask the new one for its picture.
            self->pictureRetries = 0;
            self->takePicture(true);
        } else if (event == WEBKIT_LOAD_FINISHED && !self->failedThisLoad) {
            self->setAwaitingEnd(false);
            self->finishAfterReadingTitle();
        }
    }

    // The engine may tell the document's title after the end of the load:
    // the page is asked for it first, so the delegate reads it at the end.
    void finishAfterReadingTitle()
    {
        struct Pending {
            std::weak_ptr<WebView> owner;
            uint64_t load;
        };
        auto* pending = new Pending {owner.weakSelf(), loadNumber};
        webkit_web_view_evaluate_javascript(view, "document.title", -1, nullptr, nullptr, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::optional<std::string> title;
                if (value && jsc_value_is_string(value)) {
                    char* text = jsc_value_to_string(value);
                    title = text ? text : "";
                    g_free(text);
                }
                if (value)
                    g_object_unref(value);
                if (error)
                    g_error_free(error);
                auto owner = pending->owner.lock();
                // A newer load has begun: its own events follow.
                if (!owner || !owner->engine_ || owner->engine_->loadNumber != pending->load)
                    return;
                if (title)
                    owner->title_ = *title;
                std::weak_ptr<WebView> weak = owner;
                RunLoop::main().post([weak] {
                    if (auto owner = weak.lock()) {
                        if (owner->engine_)
                            owner->engine_->takePicture(true);
                        if (auto delegate = owner->delegate())
                            delegate->webViewDidFinishLoad(*owner);
                    }
                });
            },
            pending);
    }

    static void onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        const char* title = webkit_web_view_get_title(view);
        static_cast<Engine*>(data)->owner.title_ = title ? title : "";
    }

    void reportFailure(Error error)
    {
        failedThisLoad = true;
        setAwaitingEnd(false);
        auto weak = owner.weakSelf();
        RunLoop::main().post([weak, error = std::move(error)] {
            if (auto owner = weak.lock(); owner && owner->delegate())
                owner->delegate()->didFailLoadWithError(*owner, error);
        });
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        // Already reported: timed out, or its process ended.
        if (self->failedThisLoad)
            return TRUE;
        self->reportFailure(WebErrorTranslator::translate(g_quark_to_string(error->domain), error->code, error->message ? error->message : ""));
        // No engine error page: the view keeps what it showed.
        return TRUE;
    }

    static gboolean onTLSFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags flags, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        URLError::Code code = URLError::ServerCertificateUntrusted;
        if (flags & G_TLS_CERTIFICATE_EXPIRED)
            code = URLError::ServerCertificateHasBadDate;
        else if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED)
            code = URLError::ServerCertificateNotYetValid;
        else if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
            code = URLError::ServerCertificateHasUnknownRoot;
        self->reportFailure(URLError::make(code));
        return TRUE;
    }

    // A load can end without any load event: stopped or refused before it
    // started. Its driver still hears of the end, as a cancelled load, once
    // the engine's own events for the same change have been handled.
    static void onLoadingChanged(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<Engine*>(data);
        if (webkit_web_view_is_loading(view) || !self->awaitingEnd)
            return;
        auto weak = self->owner.weakSelf();
        RunLoop::main().post([weak] {
            auto owner = weak.lock();
            if (!owner || !owner->engine_ || !owner->engine_->awaitingEnd || webkit_web_view_is_loading(owner->engine_->view))
                return;
            owner->engine_->reportFailure(URLError::make(URLError::Cancelled));
        });
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<Engine*>(data)->takePicture();
        return FALSE;
    }

    // A dropped picture is asked for again a few times, not forever.
    static constexpr int maximumPictureRetries = 40;

    void retryPictureSoon()
    {
        if (retryTimeout.isPending() || ++pictureRetries > maximumPictureRetries)
            return;
        retryTimeout.start(50, [this] { takePicture(); });
    }

    // The engine paints in its content process; a snapshot brings the
    // visible page back as an image surface. One is taken at a time, and
    // damage while it is under way asks for one more.
    void takePicture(bool evenIfOneIsUnderWay = false)
    {
        if (pictureInFlight && !evenIfOneIsUnderWay) {
            pictureWanted = true;
            return;
        }
        pictureInFlight = true;
        pictureWanted = false;
        struct Request {
            Engine* engine;
            std::weak_ptr<WebView> owner;
            uint64_t number;
        };
        auto* request = new Request {this, owner.weakSelf(), ++latestPictureRequest};
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Request> request(static_cast<Request*>(data));
                GError* error = nullptr;
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (error)
                    g_error_free(error);
                // The view may be gone (its destruction cancels), or a newer
                // request may have replaced this one.
                auto owner = request->owner.lock();
                if (!owner || request->number != request->engine->latestPictureRequest) {
                    if (surface)
                        cairo_surface_destroy(surface);
                    return;
                }
                Engine* engine = request->engine;
                engine->pictureInFlight = false;
                if (!surface) {
                    // The engine drops a snapshot when the page it was asked
                    // of is replaced or repaints: ask again shortly.
                    engine->retryPictureSoon();
                    return;
                }
                if (engine->picture)
                    cairo_surface_destroy(engine->picture);
                engine->picture = surface;
                engine->pictureRetries = 0;
                engine->owner.contentDidChange();
                if (engine->pictureWanted)
                    engine->takePicture();
            },
            request);
    }

    GdkEvent* newPointerEvent(GdkEventType type, double x, double y)
    {
        GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
        GdkEvent* event = gdk_event_new(type);
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)));
        gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        switch (type) {
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            event->button.window = GDK_WINDOW(g_object_ref(target));
            event->button.send_event = TRUE;
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = event->button.x_root = x;
            event->button.y = event->button.y_root = y;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            break;
        case GDK_MOTION_NOTIFY:
            event->motion.window = GDK_WINDOW(g_object_ref(target));
            event->motion.send_event = TRUE;
            event->motion.time = GDK_CURRENT_TIME;
            event->motion.x = event->motion.x_root = x;
            event->motion.y = event->motion.y_root = y;
            break;
        case GDK_SCROLL:
            event->scroll.window = GDK_WINDOW(g_object_ref(target));
            event->scroll.send_event = TRUE;
            event->scroll.time = GDK_CURRENT_TIME;
            event->scroll.x = event->scroll.x_root = x;
            event->scroll.y = event->scroll.y_root = y;
            event->scroll.direction = GDK_SCROLL_SMOOTH;
            break;
        default:
            break;
        }
        return event;
    }

    // The engine handles a click in its content process, after the events
    // reach it; a script asked at once could overtake them. The focus is
    // looked at a little later.
    static constexpr guint focusCheckDelayMilliseconds = 150;

    void checkFocusSoon()
    {
        focusTimeout.start(focusCheckDelayMilliseconds, [this] { owner.updateKeyboardForFocus(); });
    }

    void send(GdkEvent* event)
    {
        if (gtk_widget_get_window(GTK_WIDGET(view)))
            gtk_widget_event(GTK_WIDGET(view), event);
        gdk_event_free(event);
    }
};

std::shared_ptr<WebView> WebView::create(const Rect& frame) { return std::make_shared<WebView>(frame); }

WebView::WebView(const Rect& frame) : View(frame)
{
    setBackgroundColor(Color::white());
    if (auto* engine = WebEngine::shared())
        engine_ = std::make_unique<Engine>(*this, *engine);
    syncEngineSize();
}

WebView::~WebView()
{
    Keyboard::shared().detach(this);
}

std::weak_ptr<WebView> WebView::weakSelf() { return std::static_pointer_cast<WebView>(shared_from_this()); }

void WebView::syncEngineSize()
{
    if (!engine_)
        return;
    Size size = bounds().size;
    int width = std::clamp(static_cast<int>(std::lround(size.width * pixelScale)), 1, GraphicsContext::maximumPixelSide);
    int height = std::clamp(static_cast<int>(std::lround(size.height * pixelScale)), 1, GraphicsContext::maximumPixelSide);
    engine_->resize(width, height);
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    syncEngineSize();
}

void WebView::failSoon(Error error)
{
    auto weak = weakSelf();
    RunLoop::main().post([weak, error = std::move(error)] {
        if (auto self = weak.lock(); self && self->delegate())
            self->delegate()->didFailLoadWithError(*self, error);
    });
}

void WebView::decide(std::string uri, WebViewNavigationType kind, bool redirect, bool trusted, std::function<void(bool)> answer)
{
    // The delegate answers on the run loop; the engine waits for it.
    auto weak = weakSelf();
    RunLoop::main().post([weak, uri = std::move(uri), kind, redirect, trusted, answer = std::move(answer)] {
        bool allow = true;
        if (auto owner = weak.lock()) {
            if (auto delegate = owner->delegate()) {
                // Read as the engine reads it, so that whatever the engine
                // would load is what the policy judges.
                URLRequest request(URL::parseLenient(uri));
                bool wasTrusted = std::exchange(owner->decidingTrustedNavigation_, trusted);
                allow = redirect ? delegate->shouldFollowRedirectToRequest(*owner, request)
                                 : delegate->shouldStartLoadWithRequest(*owner, request, kind);
                owner->decidingTrustedNavigation_ = wasTrusted;
            }
        }
        answer(allow);
    });
}

std::optional<std::string> WebView::scriptOfAddress(std::string_view address)
{
    auto colon = address.find(':');
    if (colon == std::string_view::npos || !ASCII::equalIgnoringCase(address.substr(0, colon), "javascript"))
        return std::nullopt;
    // As an engine reads such an address: the rest, unescaped byte for byte.
    return URL::percentUnescape(address.substr(colon + 1), URL::Decoding::Bytes);
}

void WebView::loadRequest(const URLRequest& request)
{
    lastRequest_ = request;
    if (!request.url()) {
        failSoon(URLError::make(URLError::BadURL));
        return;
    }
    if (!engine_) {
        failSoon(URLError::make(URLError::CannotLoadFromNetwork));
        return;
    }
    if (auto* shared = WebEngine::shared())
        shared->applyProxySettings();
    syncEngineSize();
    engine_->timeoutInterval = request.timeoutInterval();
    std::string address = request.url()->absoluteString();
    if (auto script = scriptOfAddress(address)) {
        // The engine runs such an address without asking the policy and
        // without a load that ends: the policy is asked here, and the
        // "load" ends at once either way, as a cancelled one.
        engine_->setAwaitingEnd(true);
        auto weak = weakSelf();
        decide(address, WebViewNavigationType::Other, false, true, [weak, script = *script](bool allow) {
            auto self = weak.lock();
            if (!self || !self->engine_)
                return;
            if (allow)
                webkit_web_view_evaluate_javascript(self->engine_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                    nullptr, self->engine_->cancellable, nullptr, nullptr);
            if (self->engine_->awaitingEnd)
                self->engine_->reportFailure(URLError::make(URLError::Cancelled));
        });
        return;
    }
    WebKitURIRequest* engineRequest = webkit_uri_request_new(address.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        HTTPHeaders fields = request.headersToSend();
        for (const auto& [name, value] : fields.fields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    engine_->setAwaitingEnd(true);
    engine_->ownNavigationPending = true;
    webkit_web_view_load_request(engine_->view, engineRequest);
    g_object_unref(engineRequest);
}

void WebView::reload()
{
    if (engine_) {
        engine_->setAwaitingEnd(true);
        engine_->ownNavigationPending = true;
        webkit_web_view_reload(engine_->view);
    }
}

void WebView::stopLoading()
{
    if (engine_)
        engine_->stop();
}

void WebView::goBack()
{
    if (canGoBack()) {
        engine_->setAwaitingEnd(true);
        engine_->ownNavigationPending = true;
        webkit_web_view_go_back(engine_->view);
    }
}

void WebView::goForward()
{
    if (canGoForward()) {
        engine_->setAwaitingEnd(true);
        engine_->ownNavigationPending = true;
        webkit_web_view_go_forward(engine_->view);
    }
}

bool WebView::canGoBack() const { return engine_ && webkit_web_view_can_go_back(engine_->view); }
bool WebView::canGoForward() const { return engine_ && webkit_web_view_can_go_forward(engine_->view); }
size_t WebView::loadingCount() { return Engine::enginesAwaitingEnd; }

// Between a load's start and the report of its end, as the delegate hears
// of them: a stopped load has ended even while the engine winds it down.
bool WebView::isLoading() const { return engine_ && engine_->awaitingEnd; }

URLRequest WebView::request() const
{
    if (engine_) {
        if (const char* uri = webkit_web_view_get_uri(engine_->view); uri && *uri)
            return URLRequest(URL::parseLenient(uri));
    }
    return lastRequest_;
}

std::string WebView::title() const { return title_; }

void WebView::setScalesPageToFit(bool flag)
{
    scalesPageToFit_ = flag;
}

namespace {

// The code point of the well-formed UTF-8 sequence at `at`, and its length;
// nothing for a stray, overlong, surrogate or out-of-range sequence.
std::optional<std::pair<uint32_t, size_t>> decodeUTF8(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return std::nullopt;
    uint32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    return std::pair {codePoint, length};
}

void appendUnicodeEscape(std::string& out, uint32_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

}  // namespace

std::string WebView::javaScriptStringLiteral(std::string_view text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '\'' && c != '<' && c != '>') {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        if (c < 0x80) {
            appendUnicodeEscape(out, c);
            ++at;
            continue;
        }
        auto decoded = decodeUTF8(text, at);
        if (!decoded) {
            appendUnicodeEscape(out, 0xFFFD);
            ++at;
            continue;
        }
        auto [codePoint, length] = *decoded;
        if (codePoint >= 0x10000) {
            appendUnicodeEscape(out, 0xD800 + ((codePoint - 0x10000) >> 10));
            appendUnicodeEscape(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            appendUnicodeEscape(out, codePoint);
        }
        at += length;
    }
    return out + "\"";
}

namespace {

struct ScriptCall {
    std::weak_ptr<WebView> view;
    WebView::ScriptCompletion completion;
};

void scriptDidFinish(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    ErrorOr<std::string> answer = Error("WebViewScriptErrorDomain", -1, "no result");
    if (error) {
        answer = Error("WebViewScriptErrorDomain", -1, error->message ? error->message : "script failed");
        g_error_free(error);
    } else if (value) {
        char* text = jsc_value_is_undefined(value) || jsc_value_is_null(value) ? nullptr : jsc_value_to_string(value);
        answer = std::string(text ? text : "");
        g_free(text);
    }
    if (value)
        g_object_unref(value);
    RunLoop::main().post([call = std::shared_ptr<ScriptCall>(std::move(call)), answer = std::move(answer)]() mutable {
        if (call->view.lock() && call->completion)
            call->completion(std::move(answer));
    });
}

}  // namespace

void WebView::stringByEvaluatingJavaScript(const std::string& script, ScriptCompletion completion)
{
    if (!engine_) {
        auto weak = weakSelf();
        RunLoop::main().post([weak, completion = std::move(completion)] {
            if (weak.lock() && completion)
                completion(Error("WebViewScriptErrorDomain", -1, "no web engine"));
        });
        return;
    }
    auto* call = new ScriptCall {weakSelf(), std::move(completion)};
    webkit_web_view_evaluate_javascript(engine_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
        engine_->cancellable, scriptDidFinish, call);
}

void WebView::contentDidChange()
{
    ++contentGeneration_;
    setNeedsDisplay();
    if (redrawPosted_)
        return;
    // A picture may arrive from the desktop's own loop: a task on the run
    // loop tells the shell there is a new frame to show.
    redrawPosted_ = true;
    auto weak = weakSelf();
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) {
            self->redrawPosted_ = false;
            self->setNeedsDisplay();
        }
    });
}

void WebView::drawRect(GraphicsContext& context, const Rect&)
{
    // Until the engine's first picture the background shows.
    if (!engine_)
        return;
    cairo_surface_t* surface = engine_->picture;
    if (!surface)
        return;
    GraphicsStateSaver saver(context);
    cairo_t* cr = context.cairo();
    cairo_rectangle(cr, 0, 0, bounds().size.width, bounds().size.height);
    cairo_clip(cr);
    cairo_scale(cr, 1.0 / pixelScale, 1.0 / pixelScale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
}

void WebView::sendClick(Point point)
{
    if (!engine_)
        return;
    double x = point.x * pixelScale;
    double y = point.y * pixelScale;
    engine_->send(engine_->newPointerEvent(GDK_MOTION_NOTIFY, x, y));
    engine_->send(engine_->newPointerEvent(GDK_BUTTON_PRESS, x, y));
    engine_->send(engine_->newPointerEvent(GDK_BUTTON_RELEASE, x, y));
    engine_->checkFocusSoon();
}

void WebView::sendScroll(Point at, float dx, float dy)
{
    if (!engine_)
        return;
    GdkEvent* event = engine_->newPointerEvent(GDK_SCROLL, at.x * pixelScale, at.y * pixelScale);
    // The engine scrolls a smooth step of 1.0 by one line of 40 pixels; the
    // page follows the finger, so moving up scrolls down.
    event->scroll.delta_x = -dx * pixelScale / 40.0;
    event->scroll.delta_y = -dy * pixelScale / 40.0;
    engine_->send(event);
}

void WebView::updateKeyboardForFocus()
{
    auto weak = weakSelf();
    stringByEvaluatingJavaScript(focusIsEditableScript, [weak](ErrorOr<std::string> answer) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!answer.isError() && answer.value() == "true")
            Keyboard::shared().attach(std::static_pointer_cast<WebView>(self->shared_from_this()));
        else
            Keyboard::shared().detach(self.get());
    });
}

void WebView::touchesBegan(const TouchSet& touches, const Event&)
{
    if (touches.empty())
        return;
    touchStart_ = touches.front()->locationInView(this);
    dragging_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (touches.empty() || !touchStart_)
        return;
    Point now = touches.front()->locationInView(this);
    Point before = touches.front()->previousLocationInView(this);
    if (!dragging_ && now.distanceTo(*touchStart_) < dragThreshold)
        return;
    if (!dragging_) {
        dragging_ = true;
        before = *touchStart_;
    }
    sendScroll(now, now.x - before.x, now.y - before.y);
}

void WebView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!touches.empty() && touchStart_ && !dragging_)
        sendClick(touches.front()->locationInView(this));
    touchStart_.reset();
    dragging_ = false;
}

void WebView::touchesCancelled(const TouchSet&, const Event&)
{
    touchStart_.reset();
    dragging_ = false;
}

void WebView::insertText(std::string_view text)
{
    if (text == "\n") {
        returnKeyPressed();
        return;
    }
    stringByEvaluatingJavaScript("document.execCommand('insertText',false," + javaScriptStringLiteral(text) + ")", {});
}

void WebView::deleteBackward()
{
    stringByEvaluatingJavaScript("document.execCommand('delete',false)", {});
}

void WebView::returnKeyPressed()
{
    // A field's Return submits its form, as a phone's Go key does.
    stringByEvaluatingJavaScript(
        "(function(){var e=document.activeElement;if(e&&e.form){if(e.form.requestSubmit)e.form.requestSubmit();else e.form.submit();}"
        "else if(e&&e.tagName==='TEXTAREA'){document.execCommand('insertText',false,'\\n');}})()",
        {});
}

}  // namespace platform
