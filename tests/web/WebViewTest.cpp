/*
 * Exercises the web view end to end against the sandbox's demo site: loading and drawing pages,
 * taps and drags through the application's touch path, history, the delegate's navigation policy,
 * script evaluation, text input, error translation, time-outs, a killed content process and the
 * engine's release after the last view. Each test gets a fresh 320 by 480 window and web view from
 * the fixture, with a recording delegate that counts starts and finishes and keeps every policy
 * question and failure. Tests start a load, then spin the main run loop with waitFor until those
 * records change, so counts are cumulative within a test. WebViewGuardTest adds helpers for the
 * hostile pages that tap bands of the screen.
 */
#include "WebTestSupport.h"

#include "platform/core/FileManager.h"
#include "platform/core/ProcessMemory.h"
#include "platform/gfx/Image.h"
#include "platform/net/URLError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebErrorTranslator.h"
#include "sandbox/FaultSwitches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>

using namespace platform;
using namespace testing_support;

namespace {

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before any view is created, so the container variable is set when the engine
        // first starts; later calls only return the same path.
        webTestContainer();
        Application::shared().resetForTesting();
        // Window and view share one frame at the origin, so view points equal screen points, which
        // tapScreen and tapRow rely on.
        window = Window::create({0, 0, 320, 480});
        webView = WebView::create({0, 0, 320, 480});
        // Without an engine the test is skipped, but TearDown still runs, which is why it checks
        // webView for null.
        if (!webView->hasEngine())
            GTEST_SKIP() << "no display for the web engine";
        window->addSubview(webView);
        window->makeKeyAndVisible();
        // The fixture keeps its own reference, so tests can still read what the delegate recorded
        // after the view is gone.
        delegate = std::make_shared<RecordingWebViewDelegate>();
        webView->setDelegate(delegate);
    }
    void TearDown() override
    {
        // A test may already have dropped the view, as the answer and engine tests do.
        if (webView)
            webView->removeFromSuperview();
        webView.reset();
        window.reset();
        Application::shared().resetForTesting();
        // Lets answers to cancelled work arrive now, so they are freed before the next test builds
        // its views.
        drainWebEngine();
    }

    void load(const std::string& url) { webView->loadRequest(URLRequest::fromString(url)); }
    bool waitForFinish(int count = 1)
    {
        // Also returns true on any failure, so a caller expecting success must check failures as
        // well. Counts never reset: after a load and a followed link, the second finish is
        // waitForFinish(2).
        return waitFor([&] { return delegate->finished >= count || !delegate->failures.empty(); });
    }

    // Tests read the paths requested from it and set per-path faults on its server.
    SandboxScope sandbox;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> webView;
    std::shared_ptr<RecordingWebViewDelegate> delegate;
};

// Share of pixels in the rectangle that are not near white.
double inkIn(const Image& image, const Rect& pointsRect)
{
    // The flush writes pending drawing into the surface memory before the bytes are read.
    cairo_surface_t* surface = image.cairoSurface();
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Points become pixels by the image scale: at 2, the rectangle {0, 30, 320, 100} covers rows
    // 60 to 259 and columns 0 to 639, 128000 pixels.
    double scale = image.scale();
    int inked = 0, total = 0;
    for (int y = int(pointsRect.origin.y * scale); y < int((pointsRect.origin.y + pointsRect.size.height) * scale); ++y) {
        for (int x = int(pointsRect.origin.x * scale); x < int((pointsRect.origin.x + pointsRect.size.width) * scale); ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            ++total;
            // Reads four bytes per pixel and counts it as ink when any of the first three channels
            // is below 200.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200)
                ++inked;
        }
    }
    // An empty rectangle gives 0 rather than a division by zero.
    return total ? double(inked) / total : 0;
}

TEST_F(WebViewTest, LoadsADemoPageThroughTheSandboxAndDrawsIt)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(delegate->failures.empty());
    EXPECT_EQ(delegate->started, 1);
    EXPECT_EQ(webView->title(), "Demo Web");
    EXPECT_EQ(webView->request().url()->absoluteString(), "http://www.demo.test/");
    ASSERT_FALSE(delegate->asked.empty());
    EXPECT_EQ(delegate->asked.front().url, "http://www.demo.test/");
    // The first question is the view's own load, reported as Other.
    EXPECT_EQ(delegate->asked.front().type, WebViewNavigationType::Other);
    EXPECT_FALSE(webView->isLoading());

    // The page's pixels reach our frame once the engine has painted.
    ASSERT_TRUE(waitFor([&] { return inkIn(*Compositor(2).renderScreen(), {0, 30, 320, 100}) > 0.05; }, 5)) << "repaints: " << webView->contentGeneration();
    ASSERT_TRUE(sandbox.requestsTo("/").size() >= 1);
    // A still page costs nothing: no picture is taken while nothing changes.
    // The engine may paint a burst more after the load (seen seconds later
    // on an instrumented build), so the count starts once nothing has
    // changed for two seconds; a page that never settles fails below all the
    // same.
    uint64_t settled = webView->contentGeneration();
    // Each turn runs half a second; still counts consecutive unchanged turns. Generations 10, 12,
    // 12, 12, 12, 12 give still 0, 1, 2, 3, 4 and stop; after 40 turns the loop gives up and the
    // check below decides.
    for (int turn = 0, still = 0; turn < 40 && still < 4; ++turn) {
        RunLoop::main().runFor(0.5);
        still = webView->contentGeneration() == settled ? still + 1 : 0;
        settled = webView->contentGeneration();
    }
    RunLoop::main().runFor(1.0);
    // Up to two more generations in the following second are tolerated.
    EXPECT_LE(webView->contentGeneration(), settled + 2);
    // The screenshot goes to the working directory; the write result is ignored.
    auto png = Compositor(2).renderScreen()->encodePNG();
    ASSERT_FALSE(png.isError());
    (void)FileManager::writeAtomically("webview-demo.png", std::span<const uint8_t>(png.value()));
}

void tapScreen(Point point)
{
    // Began and Ended at one point, with no move between, is what the drag test contrasts as a
    // tap.
    Application::shared().handleTouch(TouchPhase::Began, point);
    Application::shared().handleTouch(TouchPhase::Ended, point);
}

TEST_F(WebViewTest, ATapFollowsALinkAndTheHistoryGoesBackAndForward)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(webView->canGoBack());
    // "Today's news" sits at (90, 156) points on the page.
    ASSERT_TRUE(waitFor([&] { return webView->contentGeneration() > 0; }));
    tapScreen({90, 156});
    // Two finishes: the first load and the followed link.
    ASSERT_TRUE(waitForFinish(2));
    EXPECT_EQ(webView->request().url()->absoluteString(), "http://www.demo.test/news.html");
    ASSERT_GE(delegate->asked.size(), 2u);
    EXPECT_EQ(delegate->asked[1].type, WebViewNavigationType::LinkClicked);
    EXPECT_TRUE(webView->canGoBack());

    // Each history step adds one finish, hence 3 and then 4.
    webView->goBack();
    ASSERT_TRUE(waitForFinish(3));
    EXPECT_EQ(webView->request().url()->absoluteString(), "http://www.demo.test/");
    EXPECT_EQ(delegate->asked.back().type, WebViewNavigationType::BackForward);
    EXPECT_TRUE(webView->canGoForward());
    webView->goForward();
    ASSERT_TRUE(waitForFinish(4));
    EXPECT_EQ(webView->request().url()->absoluteString(), "http://www.demo.test/news.html");
}

TEST_F(WebViewTest, ARefusedNavigationKeepsThePageAndReportsNothing)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    // Set only after the first load, so that load is allowed; from now on any address containing
    // page1 is refused.
    delegate->policy = [](const std::string& url) { return url.find("page1") == std::string::npos; };
    load("http://www.demo.test/page1.html");
    // The refused navigation still produces a question, the second one.
    ASSERT_TRUE(waitFor([&] { return delegate->asked.size() >= 2; }));
    // Gives a late finish or failure time to show up before counting.
    RunLoop::main().runFor(0.5);
    // Any failure is allowed only as a cancellation; no second finish is.
    EXPECT_EQ(delegate->finished, 1);
    for (const auto& failure : delegate->failures)
        EXPECT_EQ(failure.code(), URLError::Cancelled);
    EXPECT_EQ(webView->title(), "Demo Web");
    // The server never saw the refused page.
    EXPECT_TRUE(sandbox.requestsTo("/page1.html").empty());
}

TEST_F(WebViewTest, ScriptsAnswerOnTheRunLoop)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    std::optional<ErrorOr<std::string>> title;
    webView->stringByEvaluatingJavaScript("document.title", [&](ErrorOr<std::string> answer) { title = std::move(answer); });
    // The callback is not called during the call; its answer comes on a later run-loop turn.
    EXPECT_FALSE(title);
    ASSERT_TRUE(waitFor([&] { return title.has_value(); }));
    ASSERT_FALSE(title->isError());
    EXPECT_EQ(title->value(), "Demo Web");

    std::optional<ErrorOr<std::string>> broken;
    // A script that does not parse gives an error answer rather than a string.
    webView->stringByEvaluatingJavaScript("this is not a script", [&](ErrorOr<std::string> answer) { broken = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return broken.has_value(); }));
    EXPECT_TRUE(broken->isError());
}

// Any text, written as a literal, evaluates to itself (ill-formed UTF-8 to
// U+FFFD), and the literal is plain ASCII that can end neither itself nor a
// script element.
TEST_F(WebViewTest, StringLiteralsEvaluateToTheirText)
{
    // Each case: input text, the exact literal expected from javaScriptStringLiteral, and the text
    // expected back when that literal is run as a script.
    struct Case {
        std::string text;
        const char* literal;
        std::string evaluated;
    } cases[] = {
        {"plain text", R"("plain text")", "plain text"},
        {"", R"("")", ""},
        {"'\"\\", R"("\u0027\u0022\u005c")", "'\"\\"},
        {"a\nb\rc\td", R"("a\u000ab\u000dc\u0009d")", "a\nb\rc\td"},
        {"</script><!--", R"("\u003c/script\u003e\u003c!--")", "</script><!--"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", "\xE2\x80\xA8\xE2\x80\xA9"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", R"("caf\u00e9 \ud83c\udfb5")", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"\x7F", R"("\u007f")", "\x7F"},
        // A stray continuation byte, a cut sequence, an overlong form, a surrogate.
        {"a\x80" "b\xE2\x80" "c\xC0\xAF" "d\xED\xA0\x80", R"("a\ufffdb\ufffd\ufffdc\ufffd\ufffdd\ufffd\ufffd\ufffd")",
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    for (const auto& c : cases) {
        std::string literal = WebView::javaScriptStringLiteral(c.text);
        EXPECT_EQ(literal, c.literal);
        std::optional<ErrorOr<std::string>> answer;
        // The literal alone is the whole script, so its value is the string it encodes.
        webView->stringByEvaluatingJavaScript(literal, [&](ErrorOr<std::string> result) { answer = std::move(result); });
        // answer lives only for this iteration and the callback writes through a reference to it,
        // so each answer must arrive before the loop moves on.
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_FALSE(answer->isError()) << c.literal;
        EXPECT_EQ(answer->value(), c.evaluated) << c.literal;
    }
}

TEST_F(WebViewTest, AnAnswerForAViewThatIsGoneIsDropped)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    bool called = false;
    // The callback captures a local that outlives the half second of running below.
    webView->stringByEvaluatingJavaScript("document.title", [&](ErrorOr<std::string>) { called = true; });
    webView->removeFromSuperview();
    // With the view gone the pending answer must be dropped, not delivered.
    webView.reset();
    RunLoop::main().runFor(0.5);
    EXPECT_FALSE(called);
}

TEST_F(WebViewTest, TypingReachesTheFocusedField)
{
    load("http://www.demo.test/search-help.html");
    ASSERT_TRUE(waitForFinish());
    std::optional<ErrorOr<std::string>> focused;
    // Adds an input with id f at the top of the body and focuses it, so the view's text input goes
    // to that field.
    webView->stringByEvaluatingJavaScript(
        "(function(){var i=document.createElement('input');i.id='f';document.body.prepend(i);i.focus();return 'ok';})()",
        [&](ErrorOr<std::string> answer) { focused = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return focused.has_value(); }));
    webView->insertText("fish & chips");
    // Removes the last character: the field ends as the typed text minus its final s.
    webView->deleteBackward();
    std::optional<ErrorOr<std::string>> value;
    webView->stringByEvaluatingJavaScript("document.getElementById('f').value", [&](ErrorOr<std::string> answer) { value = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return value.has_value(); }));
    ASSERT_FALSE(value->isError());
    EXPECT_EQ(value->value(), "fish & chip");
}

TEST_F(WebViewTest, ATappedFieldTakesTheKeyboardAndReturnSubmitsItsForm)
{
    load("http://www.demo.test/links.html");
    ASSERT_TRUE(waitForFinish());
    std::optional<ErrorOr<std::string>> where;
    // Centre of element q in CSS pixels from the viewport's top left.
    webView->stringByEvaluatingJavaScript(
        "(function(){var r=document.getElementById('q').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()",
        [&](ErrorOr<std::string> answer) { where = std::move(answer); });
    ASSERT_TRUE(waitFor([&] { return where.has_value(); }));
    ASSERT_FALSE(where->isError());
    float x = 0, y = 0;
    ASSERT_EQ(std::sscanf(where->value().c_str(), "%f,%f", &x, &y), 2);
    // The page lays out in CSS pixels that are the view's points.
    tapScreen(webView->convertPointToView({x, y}, nullptr));
    // The view itself is the keyboard's input once a field in it is focused; allows up to 10
    // seconds.
    ASSERT_TRUE(waitFor([&] { return Keyboard::shared().activeInput() == std::static_pointer_cast<TextInput>(webView); }, 10));
    EXPECT_TRUE(Keyboard::shared().typeText("fish"));
    EXPECT_TRUE(Keyboard::shared().pressReturn());
    // Return submits the form: a second finish whose title names the typed query.
    ASSERT_TRUE(waitFor([&] { return delegate->finished >= 2 && webView->title() == "Search: fish"; }));
    EXPECT_EQ(delegate->asked.back().type, WebViewNavigationType::FormSubmitted);
    // Clears the keyboard's active input so it does not reach the next test.
    Keyboard::shared().resetForTesting();
}

TEST_F(WebViewTest, ADragScrollsThePage)
{
    load("http://www.demo.test/links.html");
    ASSERT_TRUE(waitForFinish());
    auto& application = Application::shared();
    // Ten moves of 25 points from y 400 end at y 150, where the touch ends: an upward drag of 250
    // points.
    application.handleTouch(TouchPhase::Began, {160, 400});
    for (int step = 1; step <= 10; ++step)
        application.handleTouch(TouchPhase::Moved, {160, 400 - 25.0f * float(step)});
    application.handleTouch(TouchPhase::Ended, {160, 150});
    // No click: a drag is not a tap.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    // Only the initial load was asked about, so the drag followed no link.
    EXPECT_EQ(delegate->asked.size(), 1u);
    // Each call asks the page for its scroll offset and waits for the answer; the outer waitFor
    // repeats it for up to 5 seconds while scrolling settles.
    auto scrolled = [&] {
        std::optional<ErrorOr<std::string>> y;
        webView->stringByEvaluatingJavaScript("String(window.scrollY)", [&](ErrorOr<std::string> answer) { y = std::move(answer); });
        waitFor([&] { return y.has_value(); });
        return !y->isError() && std::atof(y->value().c_str()) > 50;
    };
    EXPECT_TRUE(waitFor(scrolled, 5));
}

// Bad answers from the web: each ends in one report and leaves the view usable.
TEST_F(WebViewTest, FailuresReportURLErrors)
{
    // The /reset path answers with a cut-off response.
    sandbox.server().faults().set("/reset", sandbox::FaultSwitches::Fault::fromQuery("truncate=1"));
    load("http://www.demo.test/reset");
    // A cut response may end as a failure or as a finish; either is accepted, but a failure must
    // be a URL error.
    ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty() || delegate->finished > 0; }));
    if (!delegate->failures.empty()) {
        EXPECT_EQ(delegate->failures.front().domain(), URLError::domain);
    }

    // A 404 is a page like any other.
    delegate->failures.clear();
    // Finishes are cumulative, so the check counts from this point.
    int finished = delegate->finished;
    load("http://www.demo.test/missing");
    ASSERT_TRUE(waitFor([&] { return delegate->finished > finished && webView->title() == "Not Found"; }));
    EXPECT_TRUE(delegate->failures.empty());

    // An address the engine cannot load at all.
    load("nosuchscheme://x/");
    ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }));
    // Failures were not cleared before this load, so the last one is checked.
    EXPECT_EQ(delegate->failures.back().code(), URLError::UnsupportedURL);

    // A request without an address.
    delegate->failures.clear();
    // A default request has no address at all.
    webView->loadRequest(URLRequest());
    ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->failures.back().code(), URLError::BadURL);
}

TEST_F(WebViewTest, StoppingAPageThatNeverFinishesCancelsIt)
{
    // The /never path delays its answer well past the test's waits.
    sandbox.server().faults().set("/never", sandbox::FaultSwitches::Fault::fromQuery("delay=30"));
    load("http://www.demo.test/never");
    // Waits until the load has really started before stopping it.
    ASSERT_TRUE(waitFor([&] { return delegate->started > 0 && webView->isLoading(); }));
    webView->stopLoading();
    ASSERT_TRUE(waitFor([&] { return !webView->isLoading(); }));
    RunLoop::main().runFor(0.3);
    // A stopped load never finishes; any report it leaves must be a cancellation.
    EXPECT_EQ(delegate->finished, 0);
    for (const auto& failure : delegate->failures)
        EXPECT_EQ(failure.code(), URLError::Cancelled);
    // Still usable.
    load("http://www.demo.test/page2.html");
    // A new load after the stop finishes normally.
    ASSERT_TRUE(waitForFinish());
}

// One row: the engine's error domain and code, and the URL error code it must become.
struct Translation {
    const char* domain;
    int code;
    int expected;
};

TEST(WebErrorTranslatorTest, EngineErrorsBecomeURLErrors)
{
    const Translation cases[] = {
        {"WebKitNetworkError", 302, URLError::Cancelled},
        {"WebKitNetworkError", 301, URLError::UnsupportedURL},
        {"WebKitNetworkError", 303, URLError::FileDoesNotExist},
        {"WebKitNetworkError", 300, URLError::CannotConnectToHost},
        {"WebKitPolicyError", 101, URLError::UnsupportedURL},
        {"WebKitPolicyError", 102, URLError::Cancelled},
        {"g-io-error-quark", 24, URLError::TimedOut},
        {"g-io-error-quark", 39, URLError::CannotConnectToHost},
        {"g-io-error-quark", 44, URLError::NetworkConnectionLost},
        {"g-io-error-quark", 34, URLError::NetworkConnectionLost},
        {"g-resolver-error-quark", 0, URLError::CannotFindHost},
        {"g-tls-error-quark", 2, URLError::ServerCertificateUntrusted},
        {"soup-session-error-quark", 2, URLError::HTTPTooManyRedirects},
        {"soup-session-error-quark", 0, URLError::BadServerResponse},
        {"some-other-domain", 7, URLError::Unknown},
    };
    for (const auto& c : cases) {
        // The message is empty; only domain and code decide the result, and every case, an unknown
        // domain included, lands in the URL error domain.
        Error error = WebErrorTranslator::translate(c.domain, c.code, "");
        EXPECT_EQ(error.domain(), URLError::domain) << c.domain << " " << c.code;
        EXPECT_EQ(error.code(), c.expected) << c.domain << " " << c.code;
    }
}

}  // namespace

namespace {

// Fixture for the hostile pages; SetUp and TearDown are inherited.
class WebViewGuardTest : public WebViewTest {
protected:
    // Taps the middle of the 50-point band `row` of the odd links page.
    void tapRow(int row) { tapScreen({160, 25.0f + 50.0f * static_cast<float>(row)}); }
    bool pageShown()
    {
        // Waits up to 10 seconds for the page's first painted content.
        return waitFor([&] { return webView->contentGeneration() > 0; }, 10);
    }
};

}  // namespace

// A server that never answers: the load fails as timed out after the
// request's time-out, as a URL load would, and the view is usable again.
TEST_F(WebViewGuardTest, ALoadThatShowsNoProgressTimesOut)
{
    // The engine's processes start with the first page, which takes a while.
    load("http://www.demo.test/page1.html");
    // Starting the engine's processes with this page keeps that start-up out of the time-out
    // measured below.
    ASSERT_TRUE(waitForFinish());
    sandbox.server().faults().set("/never", sandbox::FaultSwitches::Fault::fromQuery("delay=60"));
    // A 1.5-second time-out against a 60-second server delay, so only the time-out can end this
    // load.
    webView->loadRequest(URLRequest(URL::parse("http://www.demo.test/never"), URLRequest::CachePolicy::UseProtocolCachePolicy, 1.5));
    ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }, 20));
    EXPECT_EQ(delegate->failures.front().code(), URLError::TimedOut);
    // Exactly one report for the timed-out load.
    EXPECT_EQ(delegate->failures.size(), 1u);
    // loadingCount counts views still loading, across all views; it must return to zero.
    ASSERT_TRUE(waitFor([&] { return !webView->isLoading() && WebView::loadingCount() == 0; }, 5))
        << webView->isLoading() << " " << WebView::loadingCount();
    delegate->failures.clear();
    load("http://www.demo.test/page2.html");
    // The timed-out load never finished, so this is only the second finish.
    ASSERT_TRUE(waitForFinish(2));
    EXPECT_EQ(webView->title(), "Another Page");
}

// A "javascript:" first address is decided by the policy like any other,
// and its "load" ends either way; refused, its script does not run.
TEST_F(WebViewGuardTest, AScriptAddressAsksThePolicyAndAlwaysEnds)
{
    load("http://www.demo.test/");
    ASSERT_TRUE(waitForFinish());
    // Refused first, then allowed, against the same loaded page.
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // Refuses only javascript: addresses, and only while not allowed.
        delegate->policy = [allowed](const std::string& url) { return allowed || !url.starts_with("javascript:"); };
        delegate->failures.clear();
        load("javascript:document.title='ran'");
        ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }, 10));
        // Both ways the load ends as a cancellation, with nothing left loading.
        EXPECT_EQ(delegate->failures.back().code(), URLError::Cancelled);
        EXPECT_EQ(WebView::loadingCount(), 0u);
        ASSERT_NE(delegate->askedFor("javascript:document.title='ran'"), nullptr);
        // Gives an allowed script time to change the title before it is read.
        RunLoop::main().runFor(0.3);
        EXPECT_EQ(webView->title(), allowed ? "ran" : "Demo Web");
    }
}

// Links the engine follows although a strict parser refuses them reach the
// policy as addresses, and load; an in-page script link runs only if the
// policy lets it.
TEST_F(WebViewGuardTest, OddLinksAndScriptLinksGoThroughThePolicy)
{
    const char* odd[] = {
        "http://www.demo.test/page1.html?a%7Cb",
        "http://www.demo.test/page2.html?x%5Ey",
        "http://www.demo.test/page1.html?%7Bbrace%7D",
        "http://www.demo.test/page2.html?100%25",
    };
    // Each row reloads the links page, since following a link leaves it; counts are taken from the
    // snapshot.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(odd[row]);
        int finished = delegate->finished;
        load("http://www.demo.test/hostile/links.html");
        ASSERT_TRUE(waitForFinish(finished + 1));
        ASSERT_TRUE(pageShown());
        tapRow(row);
        ASSERT_TRUE(waitForFinish(finished + 2));
        const auto* asked = delegate->askedFor(odd[row]);
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->type, WebViewNavigationType::LinkClicked);
        // A tapped link is asked about as trusted.
        EXPECT_TRUE(asked->trusted);
    }

    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        delegate->policy = [allowed](const std::string& url) { return allowed || !url.starts_with("javascript:"); };
        int finished = delegate->finished;
        // Only questions after this snapshot are searched for the script address.
        size_t asked = delegate->asked.size();
        load("http://www.demo.test/hostile/links.html");
        ASSERT_TRUE(waitForFinish(finished + 1));
        ASSERT_TRUE(pageShown());
        // Row 4 holds the in-page script link.
        tapRow(4);
        ASSERT_TRUE(waitFor([&] {
            for (size_t i = asked; i < delegate->asked.size(); ++i) {
                if (delegate->asked[i].url.starts_with("javascript:"))
                    return true;
            }
            return false;
        }, 10));
        RunLoop::main().runFor(0.5);
        EXPECT_EQ(webView->title(), allowed ? "script ran" : "Odd Links");
    }
}

// Frames that navigate on their own are asked about as untrusted; the
// view's own load is trusted.
TEST_F(WebViewGuardTest, AFramesOwnNavigationsAreNotTrusted)
{
    load("http://www.demo.test/hostile/frames.html");
    ASSERT_TRUE(waitForFinish());
    // Waits for two of the framed navigations before checking them all.
    ASSERT_TRUE(waitFor([&] { return delegate->askedFor("tel:555-0142") && delegate->askedFor("adwick://closecanvas"); }, 10));
    ASSERT_NE(delegate->askedFor("http://www.demo.test/hostile/frames.html"), nullptr);
    EXPECT_TRUE(delegate->askedFor("http://www.demo.test/hostile/frames.html")->trusted);
    for (const char* framed : {"tel:555-0142", "http://click.affiliate.test/click?offer=3003", "itms://apps.store.test/app/framed/id3004",
             "adwick://closecanvas"}) {
        const auto* asked = delegate->askedFor(framed);
        ASSERT_NE(asked, nullptr) << framed;
        EXPECT_FALSE(asked->trusted) << framed;
    }
}

// A page that takes memory without end has its process killed at the
// engine's limit; the view hears of it once, and the next page loads.
TEST_F(WebViewGuardTest, APageOverTheMemoryLimitEndsAndTheNextOneLoads)
{
    load("http://www.demo.test/hostile/memory.html");
    // Killing the process takes a while; up to 60 seconds are allowed.
    ASSERT_TRUE(waitFor([&] { return !delegate->terminations.empty(); }, 60));
    EXPECT_EQ(delegate->terminations.front().code(), URLError::DataLengthExceedsMaximum);
    // A killed page leaves no view counted as loading.
    EXPECT_EQ(WebView::loadingCount(), 0u);
    int finished = delegate->finished;
    load("http://www.demo.test/page2.html");
    // Finishes are counted from before this load, whatever the killed page reported.
    ASSERT_TRUE(waitForFinish(finished + 1));
    EXPECT_EQ(webView->title(), "Another Page");
}

// With no web view left, the engine lets its context and processes go a few
// seconds later, and its code leaves this process; the next view starts
// them again and loads as usual.
TEST_F(WebViewGuardTest, TheEngineEndsWithTheLastViewAndStartsAgain)
{
    load("http://www.demo.test/page1.html");
    ASSERT_TRUE(waitForFinish());
    auto* engine = WebEngine::shared();
    ASSERT_TRUE(engine->hasContext());
    EXPECT_FALSE(WebEngine::processes().empty());
    // Looks up one of the engine's exported functions to locate its library mapped in this
    // process.
    const void* engineCode = dlsym(RTLD_DEFAULT, "webkit_web_view_new");
    ASSERT_NE(engineCode, nullptr);
    // Resident size of that mapped library while a page is loaded; the later check wants it below
    // half, for example under 20000 KiB if this reads 40000.
    long codeWithPage = ProcessMemory::residentKilobytesOfMappedFile(engineCode);
    webView->removeFromSuperview();
    webView.reset();
    // The wait allows the engine's idle release delay plus 10 seconds.
    ASSERT_TRUE(waitFor([&] { return !engine->hasContext() && WebEngine::processes().empty(); }, WebEngine::idleReleaseSeconds + 10));
    EXPECT_TRUE(waitFor([&] { return ProcessMemory::residentKilobytesOfMappedFile(engineCode) < codeWithPage / 2; }, WebEngine::compactDelaySeconds + 5))
        << ProcessMemory::residentKilobytesOfMappedFile(engineCode) << " KiB of " << codeWithPage;

    // The delegate already counts one finish, so the new view's load is the second.
    webView = WebView::create({0, 0, 320, 480});
    window->addSubview(webView);
    webView->setDelegate(delegate);
    load("http://www.demo.test/page2.html");
    ASSERT_TRUE(waitForFinish(2));
    EXPECT_EQ(webView->title(), "Another Page");
    EXPECT_TRUE(engine->hasContext());
}
