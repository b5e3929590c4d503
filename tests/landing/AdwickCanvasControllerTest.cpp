#include "ads/landing/AdwickCanvasController.h"

#include "AdsTestEnvironment.h"
#include "SandboxScope.h"

#include "ads/landing/AdwickCanvasWebView.h"
#include "platform/core/FileManager.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/web/PhoneURLHandler.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Returns as strings the URLs the system handler has been asked to open; tests check its size to
// count launches.
std::vector<std::string> openedURLs()
{
    std::vector<std::string> urls;
    for (const auto& u : Application::shared().systemURLHandler()->openedURLs())
        urls.push_back(u.absoluteString());
    return urls;
}

// All four orientations are tried: the canvas accepts portrait alone, while a plain modal view
// controller accepts every one.
TEST(AdwickCanvasOrientationTest, OnlyTheCanvasIsPortraitOnly)
{
    auto canvas = AdwickCanvasController::create();
    auto other = std::make_shared<AdwickModalViewController>();
    for (auto orientation : {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft,
             InterfaceOrientation::LandscapeRight}) {
        EXPECT_EQ(canvas->shouldAutorotateToInterfaceOrientation(orientation), orientation == InterfaceOrientation::Portrait);
        EXPECT_TRUE(other->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

// The canvas against the sandbox's canvas page, on a manual clock for the
// transitions while the engine answers in real time.
class AdwickCanvasControllerTest : public ::testing::Test {
protected:
    // A key window with a grey root view in the application frame and a 48-point banner at y 412
    // to present from; each test creates its own controller through open().
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        Application::shared().resetForTesting();
        appWindow = Window::create(Screen::mainScreen().bounds());
        root = View::create(Screen::mainScreen().applicationFrame());
        root->setBackgroundColor(Color::fromWhite(0.85f));
        appWindow->addSubview(root);
        banner = View::create({0, 412, 320, 48});
        banner->setBackgroundColor(Color(0.2f, 0.4f, 0.8f, 1));
        root->addSubview(banner);
        appWindow->makeKeyAndVisible();
    }
    // Closes a canvas still on screen and runs its transition, then releases the controller and
    // resets the app, leaving real time for late engine callbacks.
    void TearDown() override
    {
        if (controller && controller->isPresenting()) {
            controller->relinquishScreen();
            RunLoop::main().runFor(2);
        }
        controller.reset();
        RunLoop::main().runFor(2);
        Application::shared().resetForTesting();
        // The engine's answers to cancelled work free the views they hold.
        RunLoop::main().runUntil([] { return false; }, 0.5);
    }
    // Presents a canvas; false (the test then skips) without a web engine.
    bool open(const std::string& title = "Demo Web Gallery", const std::string& url = "http://www.demo.test/gallery.html")
    {
        // Each call makes a new controller, replacing the previous one in looping tests. canvas
        // keeps the canvas view separately, so tests can inspect it after the controller has
        // closed.
        controller = AdwickCanvasController::create();
        controller->presentCanvasFromView(banner, URL::parse(url), title);
        canvas = controller->canvas();
        // A missing canvas or a missing engine makes the caller skip.
        return canvas && canvas->hasEngine();
    }
    // A touch that begins and ends at one screen point, delivered through the application as a
    // real tap would be.
    static void tap(Point point)
    {
        Application::shared().handleTouch(TouchPhase::Began, point);
        Application::shared().handleTouch(TouchPhase::Ended, point);
    }
    // The canvas leaves its initial-load state once the canvas page is recognised; this waits up
    // to 20 real seconds for that.
    bool waitForRecognition() { return RunLoop::main().runUntil([&] { return !canvas->initialLoad(); }, 20); }
    // Waits (real time) until the canvas has closed and cleaned up.
    bool waitForClose()
    {
        return RunLoop::main().runUntil([&] {
            // Each poll advances the manual clock, so the closing transition can finish during the
            // real-time wait.
            RunLoop::main().runFor(0.1);
            return !controller->isPresenting() && !AdwickModalViewController::onScreen() && appWindow->isKeyWindow() &&
                   !controller->modalWindow();
        }, 20);
    }
    // The script's result, or "?" when it failed.
    std::string result(const std::string& script)
    {
        // A failed evaluation and a timeout both come back as "?", which never equals an expected
        // value.
        auto answer = evaluate(script);
        return answer.isError() ? std::string("?") : answer.value();
    }
    ErrorOr<std::string> evaluate(const std::string& script)
    {
        // Empty until the callback runs; after 10 real seconds without one, an error is returned.
        std::optional<ErrorOr<std::string>> answer;
        canvas->stringByEvaluatingJavaScript(script, [&](ErrorOr<std::string> result) { answer = std::move(result); });
        if (!RunLoop::main().runUntil([&] { return answer.has_value(); }, 10))
            return Error("test", -1, "no answer");
        return std::move(*answer);
    }
    void writeScreenshot(const std::string& name)
    {
        auto png = Compositor(2).renderScreen()->encodePNG();
        ASSERT_FALSE(png.isError());
        (void)FileManager::writeAtomically(name, std::span<const uint8_t>(png.value()));
    }

    testing_support::ManualClockScope clockScope;
    testing_support::SandboxScope sandbox;
    std::shared_ptr<Window> appWindow;
    std::shared_ptr<View> root;
    std::shared_ptr<View> banner;
    std::shared_ptr<AdwickCanvasController> controller;
    std::shared_ptr<AdwickCanvasWebView> canvas;
};

TEST_F(AdwickCanvasControllerTest, OpensCentredTellsThePageAndDarkens)
{
    if (!open())
        GTEST_SKIP() << "no display for the web engine";
    // Centred in the application frame (320 × 460 below the status bar).
    EXPECT_EQ(canvas->frame(), Rect(0, 82.5f, 320, 295));
    // The canvas is 320 by 295, centred in the 460-point frame: (460 - 295) / 2 = 82.5. The gray
    // spinner is centred inside it: (320 - 20) / 2 = 150 and (295 - 20) / 2 = 137.5.
    auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(canvas->viewWithTag(AdwickCanvasWebView::spinnerTag));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), ActivityIndicatorView::Style::Gray);
    EXPECT_EQ(spinner->frame(), Rect(150, 137.5f, 20, 20));
    EXPECT_TRUE(spinner->isAnimating());
    // Over the plain app, the canvas opens with the background-expand transition.
    EXPECT_EQ(controller->transitionAnimation(), AdwickModalViewController::TransitionBackgroundExpand);

    // Recognition removes the spinner; the sandbox must have logged exactly one request for the
    // canvas page, on the static host.
    ASSERT_TRUE(waitForRecognition());
    EXPECT_FALSE(canvas->viewWithTag(AdwickCanvasWebView::spinnerTag));
    // The page is fetched afresh, never from a cache.
    auto requests = sandbox.requestsTo(AdwickCanvasWebView::canvasPagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "static.adwick.test");

    // After 0.81 manual seconds the canvas is on screen; after darkenDuration more, its background
    // panel reaches opaque white 0.2.
    RunLoop::main().runFor(0.81);
    ASSERT_EQ(AdwickModalViewController::onScreen(), controller);
    auto panel = controller->background();
    ASSERT_TRUE(panel);
    RunLoop::main().runFor(AdwickCanvasController::darkenDuration);
    EXPECT_EQ(panel->backgroundColor(), Color::fromWhite(0.2f, 1.0f));

    // The page receives the address with #sdk appended and the exact title, and shows that title
    // in its own element.
    auto shown = evaluate("JSON.stringify([adwick.url, adwick.title, document.getElementById('title').textContent])");
    ASSERT_FALSE(shown.isError());
    EXPECT_EQ(shown.value(), R"(["http://www.demo.test/gallery.html#sdk","Demo Web Gallery","Demo Web Gallery"])");
    // The gallery appears inside the page.
    RunLoop::main().runUntil([&] { return sandbox.requestsTo("/gallery.html").size() == 1; }, 10);
    // Waits up to 3 seconds for two repaints beyond the current one, so the gallery appears in the
    // screenshot.
    uint64_t painted = canvas->contentGeneration();
    RunLoop::main().runUntil([&] { return canvas->contentGeneration() > painted + 1; }, 3);
    writeScreenshot("canvas-demo-gallery.png");
}

TEST_F(AdwickCanvasControllerTest, TheTitleArrivesExactlyWhateverItHolds)
{
    // Titles with quotes, backslashes, control characters, markup that ends a script, and
    // multi-byte UTF-8, each expected to arrive unchanged.
    const std::string titles[] = {
        "It's \"Bob's\" \\ back\nline two\r\tend",
        "'); document.title='owned'; ('",
        "</script><script>adwick.owned=1</script>",
        "Caf\xC3\xA9 \xE2\x80\xA8 \xE2\x80\xA9 \xF0\x9F\x8E\xB5",
    };
    for (const auto& title : titles) {
        SCOPED_TRACE(title);
        if (!open(title, "http://www.demo.test/gallery.html?a='b'&c=%22d%22"))
            GTEST_SKIP() << "no display for the web engine";
        ASSERT_TRUE(waitForRecognition());
        // adwick.title is null until the app sets it, so the test waits for a value before
        // comparing.
        ASSERT_TRUE(RunLoop::main().runUntil([&] {
            auto received = evaluate("adwick.title === null ? 'none' : 'set'");
            return !received.isError() && received.value() == "set";
        }, 10));
        EXPECT_EQ(result("adwick.title"), title);
        // The address keeps its single quotes and %22 exactly as given, with #sdk appended.
        EXPECT_EQ(result("adwick.url"), "http://www.demo.test/gallery.html?a='b'&c=%22d%22#sdk");
        // The document's own title stays Canvas and no owned flag appears, so no title could run
        // as code.
        EXPECT_EQ(result("document.title + (adwick.owned ? ' owned' : '')"), "Canvas");
        // Closing between titles lets the next open() start from a free screen.
        controller->relinquishScreen();
        ASSERT_TRUE(waitForClose());
    }
}

TEST_F(AdwickCanvasControllerTest, ThePagesButtonsLaunchAndClose)
{
    if (!open())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(waitForRecognition());
    // 1.31 manual seconds let presentation and darkening finish before the page is used.
    RunLoop::main().runFor(1.31);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result("adwick.url") != ""; }, 10));
    ASSERT_FALSE(evaluate("document.getElementById('launch').click()").isError());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !openedURLs().empty(); }, 10));
    // Launch hands the gallery address to the system without #sdk and leaves the canvas up.
    EXPECT_EQ(openedURLs(), std::vector<std::string> {"http://www.demo.test/gallery.html"});
    // Launching leaves the canvas where it is.
    EXPECT_EQ(AdwickModalViewController::onScreen(), controller);
    EXPECT_TRUE(controller->isPresenting());

    ASSERT_FALSE(evaluate("document.getElementById('close').click()").isError());
    ASSERT_TRUE(waitForClose());
    // After the close command the banner is visible again and only the app window remains.
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
    // A closed canvas runs no page.
    EXPECT_FALSE(controller->canvas());
}

// The canvas page fails, never arrives, or is not the canvas page: the
// canvas closes by itself, shows nothing else, and the next canvas works.
TEST_F(AdwickCanvasControllerTest, AFirstPageThatIsNotTheCanvasCloses)
{
    struct Case {
        const char* fault;
        // The 404, 500, garbage and truncated cases need no clock time; the delayed page needs the
        // canvas timeout.
        double clockSeconds;  // manual time to let pass before closing is expected
    } cases[] = {
        {"status=404", 0},
        {"status=500", 0},
        {"garbage=1", 0},
        {"truncate=1", 0},
        {"delay=600", AdwickCanvasWebView::canvasTimeoutInterval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        sandbox.server().faults().set(AdwickCanvasWebView::canvasPagePath, sandbox::FaultSwitches::Fault::fromQuery(c.fault));
        if (!open())
            GTEST_SKIP() << "no display for the web engine";
        RunLoop::main().runFor(0.81);
        // Once the request is seen, the clock runs to one second short of the timeout, where the
        // canvas must still be up, then one second more.
        if (c.clockSeconds > 0) {
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return sandbox.requestsTo(AdwickCanvasWebView::canvasPagePath).size() > 0; }, 10));
            RunLoop::main().runFor(c.clockSeconds - 1);
            EXPECT_TRUE(controller->isPresenting());
            RunLoop::main().runFor(1);
        }
        ASSERT_TRUE(waitForClose());
        // initialLoad stays true because the canvas page was never recognised.
        EXPECT_TRUE(canvas->initialLoad());
        EXPECT_TRUE(openedURLs().empty());
        EXPECT_EQ(Application::shared().windows().size(), 1u);
        // Faults and the request log are cleared so the next case starts fresh.
        sandbox.server().faults().clearAll();
        sandbox.server().requestLog().clear();
    }
    // Still responsive: the real page opens.
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitForRecognition());
}

// While the canvas page has not arrived, a tap on the darkened screen
// beside the canvas closes it; once recognised, the page closes itself.
TEST_F(AdwickCanvasControllerTest, ATapBesideAPageThatHasNotArrivedCloses)
{
    // The canvas page is delayed 600 seconds, so it never arrives during the test.
    sandbox.server().faults().set(AdwickCanvasWebView::canvasPagePath, sandbox::FaultSwitches::Fault::fromQuery("delay=600"));
    if (!open())
        GTEST_SKIP() << "no display for the web engine";
    RunLoop::main().runFor(0.81);
    ASSERT_TRUE(controller->isPresenting());
    // On the canvas itself, a tap is the page's.
    tap({160, 240});
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(controller->isPresenting());
    // (160, 60) lies above the canvas, on the darkened background, and closes it.
    tap({160, 60});
    ASSERT_TRUE(waitForClose());
    EXPECT_TRUE(canvas->initialLoad());
    // Closing also ends the pending load: no web view is still loading.
    EXPECT_TRUE(RunLoop::main().runUntil([] { return WebView::loadingCount() == 0; }, 5));

    sandbox.server().faults().clearAll();
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitForRecognition());
    RunLoop::main().runFor(1.31);
    // Once the page is recognised, the same outside tap leaves the canvas open.
    tap({160, 60});
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(controller->isPresenting());
}

TEST_F(AdwickCanvasControllerTest, AFloodOfCommandsLeavesTheAppResponsive)
{
    // The phone handler stands in for the system URL handler so its screen state can be checked.
    auto phone = PhoneURLHandler::create();
    Application::shared().setSystemURLHandler(phone);
    if (!open())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(waitForRecognition());
    RunLoop::main().runFor(1.31);
    // Commands as fast as the page can make them, in a burst and on a timer.
    ASSERT_FALSE(evaluate("for (var i = 0; i < 500; i++) window.location.href = 'adwick://launch?url=' + "
                          "encodeURIComponent('http://www.demo.test/page' + i + '.html');"
                          "var n = 0; setInterval(function() { n++; window.location.href = n % 2 ? 'adwick://nothing?x=' + n : "
                          "'adwick://launch?url=' + encodeURIComponent('http://www.demo.test/p' + n); }, 0); 'ok'")
                     .isError());
    RunLoop::main().runUntil([] { return false; }, 2);
    // The first launch brings the phone's browser in front; the canvas
    // behind it launches nothing more.
    EXPECT_EQ(openedURLs().size(), 1u);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Browser);
    EXPECT_TRUE(controller->isPresenting());
    EXPECT_EQ(result("1 + 1"), "2");

    // Back in front, the page's timers, which no tap started, command
    // nothing: the phone stays as it is.
    phone->closeScreen();
    RunLoop::main().runUntil([] { return false; }, 1);
    EXPECT_EQ(openedURLs().size(), 1u);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::None);
    EXPECT_TRUE(controller->isPresenting());
    // The page calms down; a command as a tap sends it still closes the canvas.
    ASSERT_FALSE(evaluate("for (var i = 1; i < 100000; i++) clearInterval(i); 'ok'").isError());
    RunLoop::main().runUntil([] { return false; }, 0.5);
    ASSERT_FALSE(evaluate("window.location.href = 'adwick://closecanvas'; 'ok'").isError());
    ASSERT_TRUE(waitForClose());
    // Once closed, the page no longer reaches the phone.
    size_t launched = openedURLs().size();
    RunLoop::main().runUntil([] { return false; }, 1);
    EXPECT_EQ(openedURLs().size(), launched);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::None);
}

TEST_F(AdwickCanvasControllerTest, OverAnotherLandingPageThereIsNothingToDarken)
{
    // Another modal controller takes the screen first with the background-expand transition.
    auto first = std::make_shared<AdwickModalViewController>();
    first->commandeerScreenFromAdView(banner, AdwickModalViewController::TransitionBackgroundExpand);
    RunLoop::main().runFor(0.81);
    ASSERT_EQ(AdwickModalViewController::onScreen(), first);
    if (!open())
        GTEST_SKIP() << "no display for the web engine";
    // Over that modal, the canvas uses no transition: it replaces the first on screen after 0.41
    // seconds, has no background to darken, and the first stops presenting.
    EXPECT_EQ(controller->transitionAnimation(), AdwickModalViewController::TransitionNone);
    RunLoop::main().runFor(0.41);
    EXPECT_EQ(AdwickModalViewController::onScreen(), controller);
    EXPECT_FALSE(controller->background());
    EXPECT_FALSE(first->isPresenting());
    RunLoop::main().runFor(AdwickCanvasController::darkenDuration);
    ASSERT_TRUE(waitForRecognition());
}

}  // namespace
