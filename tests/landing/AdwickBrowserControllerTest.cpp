/*
 * Tests the ad landing browser in two layers: table checks of its load policy, its mapping of
 * network error codes to messages and its share mail address, and fixture tests that present it
 * from a banner in a live window against the sandbox's demo web. Each policy row records three
 * results for an address: whether it loads, whether the system URL handler received it, and
 * whether a new store URL cleaner started. Fixture tests run the main run loop on a manual clock
 * for transitions but wait for the web engine in real time, and they skip when no engine is
 * available. Side effects are read from the handler's opened list and the sandbox's per-path
 * request log.
 */
#include "ads/landing/AdwickBrowserController.h"

#include "AdsTestEnvironment.h"
#include "SandboxScope.h"

#include "ads/landing/AdwickStoreURLCleaner.h"
#include "ads/services/AdwickImageCache.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/FileManager.h"
#include "platform/gfx/Image.h"
#include "platform/net/URLError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActionSheet.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/NavigationItem.h"
#include "platform/ui/controls/Toolbar.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Returns as strings the URLs the system handler has been asked to open; tests compare its size
// before and after a step to detect a hand-off.
std::vector<std::string> openedURLs()
{
    std::vector<std::string> urls;
    for (const auto& u : Application::shared().systemURLHandler()->openedURLs())
        urls.push_back(u.absoluteString());
    return urls;
}

// Renders the screen at scale 2 and writes it as a PNG; a failed encode fails the test, but the
// write's result is discarded, so a failed write does not.
void writeScreenshot(const std::string& name)
{
    auto png = Compositor(2).renderScreen()->encodePNG();
    ASSERT_FALSE(png.isError());
    (void)FileManager::writeAtomically(name, std::span<const uint8_t>(png.value()));
}

// Each row runs twice against the same browser. The first pass goes through applyLoadPolicy with
// both flags set. The second goes through the web view delegate entry with navigation type Other;
// it must give the same load answer, but must open nothing and start no cleaner.
TEST(AdwickBrowserPolicyTest, LoadPolicyRowByRow)
{
    // Touching the shared environment first makes sure it exists before the application is reset
    // for this test.
    testing_support::AdsTestEnvironment::shared();
    Application::shared().resetForTesting();
    auto browser = AdwickBrowserController::create();
    // The page argument for the second pass; it is never loaded itself.
    auto page = WebView::create();
    // handedToSystem means the handler's opened list grew during the pass; cleaner means
    // browser->cleaner() changed to a different object.
    struct Case {
        const char* url;
        bool allowed;
        bool handedToSystem;
        bool cleaner;
    } cases[] = {
        {"file:///etc/passwd", false, false, false},
        {"FILE:///etc/passwd", false, false, false},
        // Never run or shown in the page: the phone gets them, and opens nothing for them.
        {"javascript:alert(document.cookie)", false, true, false},
        {"data:text/html,%3Cscript%3Ealert(1)%3C/script%3E", false, true, false},
        // Nor what the policy cannot read.
        {"data:text/html,<script>alert(1)</script>", false, false, false},
        {"http://exa mple.test/", false, false, false},
        {"x-custom-app://run?cmd=rm", false, true, false},
        {"about:blank", true, false, false},
        // Other schemes go to the phone; the page stays where it is.
        {"tel:555-0123", false, true, false},
        {"mailto:hello@demo.test?subject=Hi", false, true, false},
        {"https://maps.demo.test/?q=Testville", true, true, false},
        {"http://local.maps.demo.test/place", true, true, false},
        {"http://mapsdemo.test/", true, false, false},
        {"http://video.demo.test/watch?v=trailer", true, true, false},
        {"http://www.video.demo.test/v/trailer", true, true, false},
        {"http://video.demo.test/about", true, false, false},
        {"http://m.video.demo.test/watch?v=x", true, false, false},
        {"http://apps.store.test/app/soundpad/id1001", true, true, true},
        {"http://www.demo.test/", true, false, false},
    };
    for (const auto& c : cases) {
        // A navigation the user asked for: the row as it stands.
        size_t openedBefore = openedURLs().size();
        // Compared by identity, so only a newly started cleaner counts; in this table only the
        // store app row expects one.
        auto cleanerBefore = browser->cleaner();
        auto url = URL::parse(c.url);
        // An address URL::parse cannot read counts as not allowed, and the policy is not asked.
        bool allowed = url && browser->applyLoadPolicy(*url, true, true);
        EXPECT_EQ(allowed, c.allowed) << c.url;
        EXPECT_EQ(openedURLs().size() > openedBefore, c.handedToSystem) << c.url;
        EXPECT_EQ(browser->cleaner() != cleanerBefore, c.cleaner) << c.url;

        // The same address from a frame, or from a page acting on its own:
        // loaded or not as above, but nothing leaves the page.
        openedBefore = openedURLs().size();
        cleanerBefore = browser->cleaner();
        // The second pass is only meaningful while the page reports no trusted navigation in
        // progress.
        ASSERT_FALSE(page->decidingTrustedNavigation());
        // The request is built from the raw text, so rows URL::parse rejected still reach the
        // delegate here and must still be refused.
        allowed = browser->shouldStartLoadWithRequest(*page, URLRequest::fromString(c.url), WebViewNavigationType::Other);
        EXPECT_EQ(allowed, c.allowed) << c.url;
        // Equality, not growth: even rows the first pass handed to the system must open nothing
        // here.
        EXPECT_EQ(openedURLs().size(), openedBefore) << c.url;
        EXPECT_EQ(browser->cleaner(), cleanerBefore) << c.url;
    }
}

// Codes in one group share a message: -1001 and -2000 both give the connection text, and -1100 and
// -3005 both give the file text. An unlisted code such as -1 gets the general could-not-be-loaded
// text, and -999 gets no message at all.
TEST(AdwickBrowserMessagesTest, ErrorCodesToMessages)
{
    struct Case {
        int code;
        const char* message;
    } cases[] = {
        {-999, nullptr},
        {-1000, "That page is not supported."},
        {-1002, "That page is not supported."},
        {-1001, "Couldn't connect to that page."},
        {-1004, "Couldn't connect to that page."},
        {-1005, "Couldn't connect to that page."},
        {-1008, "Couldn't connect to that page."},
        {-1009, "Couldn't connect to that page."},
        {-2000, "Couldn't connect to that page."},
        {-1100, "That file can't be displayed."},
        {-1101, "That file can't be displayed."},
        {-3000, "That file can't be displayed."},
        {-3005, "That file can't be displayed."},
        {-1103, "That page is too large to load."},
        {-1200, "That page is not secure."},
        {-1204, "That page is not secure."},
        {-1205, "That page could not be loaded."},
        {-1003, "That page could not be loaded."},
        {-3006, "That page could not be loaded."},
        {-1, "That page could not be loaded."},
    };
    for (const auto& c : cases) {
        // Compared with the raw text; the fixture tests compare alerts with the localized form of
        // the same strings, so these texts also serve as localizer keys.
        auto message = AdwickBrowserController::messageForErrorCode(c.code);
        if (c.message)
            EXPECT_EQ(message, std::optional<std::string>(c.message)) << c.code;
        else
            EXPECT_FALSE(message) << c.code;
    }
}

// mailtoAddress percent-encodes the title into subject and the address into body, including &, =,
// ?, + and #, so neither value can add or end a field. For example, the title x&body=forged
// becomes x%26body%3Dforged, and the real body stays the only body. Spaces become %20 rather than
// +, each non-ASCII byte becomes its own %XX, and an empty value leaves an empty field.
TEST(AdwickBrowserMailTest, TitleAndAddressCannotEndTheirFields)
{
    struct Case {
        const char* title;
        const char* address;
        const char* mailto;
    } cases[] = {
        {"Demo Web", "http://www.demo.test/", "mailto:?subject=Demo%20Web&body=http%3A%2F%2Fwww.demo.test%2F"},
        {"", "http://www.demo.test/a", "mailto:?subject=&body=http%3A%2F%2Fwww.demo.test%2Fa"},
        {"Fish & Chips", "http://x.test/?a=1&b=2#top", "mailto:?subject=Fish%20%26%20Chips&body=http%3A%2F%2Fx.test%2F%3Fa%3D1%26b%3D2%23top"},
        {"x&body=forged", "http://x.test/", "mailto:?subject=x%26body%3Dforged&body=http%3A%2F%2Fx.test%2F"},
        {"1+1=2? Caf\xC3\xA9", "", "mailto:?subject=1%2B1%3D2%3F%20Caf%C3%A9&body="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickBrowserController::mailtoAddress(c.title, c.address), c.mailto) << c.title;
}

// The browser against the sandbox's demo web, on a manual clock for the
// transitions while the engine answers in real time.
class AdwickBrowserControllerTest : public ::testing::Test {
protected:
    // Builds the host app: a key window, a grey root view in the application frame, and a 48-point
    // banner at y 412 to present from. Browser icons are read from the source tree at scale 2 into
    // the shared image cache under their own names, skipping any that fail to load, before the
    // browser is created.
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
        std::string icons = std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/browser/";
        for (const auto& name : AdwickBrowserController::browserIcons()) {
            if (auto image = Image::fromFile(icons + name + ".png", 2); !image.isError())
                AdwickImageCache::sharedCache().storeImage(*image.value(), name);
        }
        browser = AdwickBrowserController::create();
    }
    // Dismisses a browser still on screen and lets its transition run, then releases the browser.
    // It runs the manual clock 11 seconds, past the ten-second linger of a closed web view, before
    // resetting the app.
    void TearDown() override
    {
        if (browser && browser->isPresenting()) {
            browser->dismissModal();
            RunLoop::main().runFor(2);
        }
        browser.reset();
        RunLoop::main().runFor(11);
        Application::shared().resetForTesting();
        // The engine's answers to cancelled work free the views they hold.
        RunLoop::main().runUntil([] { return false; }, 0.5);
    }
    // Presents from the banner, then advances the manual clock 0.81 seconds so the presentation
    // has run before the test inspects the views.
    void open(const std::string& url)
    {
        browser->presentBrowserFromView(banner, URL::parse(url));
        RunLoop::main().runFor(0.81);
    }
    // Real-time wait of up to 20 seconds for a finished load whose title, as shown in the top
    // navigation item, matches.
    bool waitForPage(const std::string& title)
    {
        return RunLoop::main().runUntil([&] { return !browser->webView()->isLoading() && browser->topNavItem()->title() == title; }, 20);
    }
    // Uses at(), so an index past the toolbar's items fails the test instead of reading outside
    // it.
    std::shared_ptr<BarButtonItem> item(size_t index) const { return browser->bottomToolbar()->items().at(index); }
    // Waits only for the evaluation's callback and ignores its result; a click or timer the script
    // starts acts afterwards. The ASSERT here leaves only this helper, and the test goes on.
    void runScript(const std::string& script)
    {
        bool done = false;
        browser->webView()->stringByEvaluatingJavaScript(script, [&](ErrorOr<std::string>) { done = true; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10));
    }

    // First member, so it is built before the sandbox and views and outlives them all.
    testing_support::ManualClockScope clockScope;
    // Serves the demo web, logs requests per path for requestsTo, and holds the fault switches
    // that tests set on server paths.
    testing_support::SandboxScope sandbox;
    std::shared_ptr<Window> appWindow;
    std::shared_ptr<View> root;
    std::shared_ptr<View> banner;
    std::shared_ptr<AdwickBrowserController> browser;
};

TEST_F(AdwickBrowserControllerTest, ShowsADemoPageBetweenItsBars)
{
    open("http://www.demo.test/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    // The application frame is 320 by 460, with 44-point bars at top and bottom; the web view
    // fills the 460 - 88 = 372 points between them, starting at y 44.
    EXPECT_EQ(browser->topToolbar()->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(browser->webView()->frame(), Rect(0, 44, 320, 460 - 88));
    EXPECT_EQ(browser->bottomToolbar()->frame(), Rect(0, 416, 320, 44));
    ASSERT_TRUE(waitForPage("Demo Web"));
    EXPECT_FALSE(browser->spinner());
    // Seven items: back is disabled on the first page, one shared item sits at 1, 3 and 5, Refresh
    // is at 4 and Action at 6.
    ASSERT_EQ(browser->bottomToolbar()->items().size(), 7u);
    EXPECT_FALSE(item(0)->isEnabled());
    EXPECT_EQ(item(1), item(3));
    EXPECT_EQ(item(3), item(5));
    EXPECT_EQ(item(4)->systemItem(), BarButtonItem::SystemItem::Refresh);
    EXPECT_EQ(item(6)->systemItem(), BarButtonItem::SystemItem::Action);
    EXPECT_EQ(browser->topNavItem()->leftBarButtonItem()->systemItem(), BarButtonItem::SystemItem::Done);
    // Waits up to 5 seconds for another paint so the screenshot shows content; a timeout is not a
    // failure.
    uint64_t painted = browser->webView()->contentGeneration();
    RunLoop::main().runUntil([&] { return browser->webView()->contentGeneration() > painted; }, 5);
    writeScreenshot("browser-demo-page.png");

    // The action sheet: open outside, or mail the link.
    item(6)->activate();
    auto sheet = browser->actionSheet();
    ASSERT_TRUE(sheet);
    RunLoop::main().runFor(0.5);
    writeScreenshot("browser-action-sheet.png");
    auto& localizer = AdwickLocalizer::sharedLocalizer();
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), localizer.localizedStringForKey("Open in Browser"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), localizer.localizedStringForKey("Email link"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), localizer.localizedStringForKey("Cancel"));
    // Index 0 opens the page's address and index 1 opens the mail link, both through the system
    // handler. Index 2, here the cancel button, opens nothing, as the final list of exactly two
    // shows.
    browser->actionSheetClickedButtonAtIndex(*sheet, 0);
    browser->actionSheetClickedButtonAtIndex(*sheet, 1);
    browser->actionSheetClickedButtonAtIndex(*sheet, 2);
    sheet->dismissWithClickedButtonIndex(2, false);
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"http://www.demo.test/", "mailto:?subject=Demo%20Web&body=http%3A%2F%2Fwww.demo.test%2F"}));
}

TEST_F(AdwickBrowserControllerTest, StopWhileLoadingThenRefresh)
{
    open("http://www.demo.test/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(waitForPage("Demo Web"));
    EXPECT_EQ(item(4)->systemItem(), BarButtonItem::SystemItem::Refresh);
    // The /slow link keeps the load running long enough to see the loading state.
    runScript("document.querySelector('a[href=\"/slow\"]').click()");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->spinner() != nullptr; }, 10));
    // While loading, slot 4 becomes Stop and the title is cleared.
    EXPECT_EQ(item(4)->systemItem(), BarButtonItem::SystemItem::Stop);
    EXPECT_EQ(browser->topNavItem()->title(), "");
    EXPECT_TRUE(browser->spinner()->isAnimating());
    // The 20-point spinner is centred in the 320 by 44 bar: (320 - 20) / 2 = 150 and (44 - 20) / 2
    // = 12.
    EXPECT_EQ(browser->spinner()->frame(), Rect(150, 12, 20, 20));
    // Stopping restores Refresh and the previous page's title and removes the spinner.
    item(4)->activate();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return item(4)->systemItem() == BarButtonItem::SystemItem::Refresh; }, 10));
    EXPECT_FALSE(browser->spinner());
    EXPECT_EQ(browser->topNavItem()->title(), "Demo Web");
    // A cancelled load shows nothing.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(browser->failureAlert());
    // Refresh is confirmed by a new request for / in the sandbox's log, not only by the title.
    size_t loadsOfHome = sandbox.requestsTo("/").size();
    item(4)->activate();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return sandbox.requestsTo("/").size() > loadsOfHome && !browser->webView()->isLoading(); }, 10));
    ASSERT_TRUE(waitForPage("Demo Web"));
}

TEST_F(AdwickBrowserControllerTest, AFailedLoadShowsOneAlert)
{
    // The sandbox cuts responses for / short, so the load fails with a connection error.
    sandbox.server().faults().set("/", sandbox::FaultSwitches::Fault::fromQuery("truncate=1"));
    open("http://nowhere.invalid/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->failureAlert() != nullptr; }, 20));
    auto alert = browser->failureAlert();
    auto& localizer = AdwickLocalizer::sharedLocalizer();
    EXPECT_EQ(alert->title(), localizer.localizedStringForKey("Whoops"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), localizer.localizedStringForKey("Ok"));
    // The connection was cut short.
    EXPECT_EQ(alert->message(), localizer.localizedStringForKey("Couldn't connect to that page."));
    // After the failure the button is back to Refresh, ready for another try.
    EXPECT_EQ(item(4)->systemItem(), BarButtonItem::SystemItem::Refresh);
    alert->dismissWithClickedButtonIndex(0, false);
    RunLoop::main().runFor(0.5);
    // Still responsive: another page loads.
    browser->webView()->loadRequest(URLRequest::fromString("http://www.demo.test/page2.html"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser->webView()->isLoading() && browser->webView()->request().url()->path() == "/page2.html"; }, 20));
}

TEST_F(AdwickBrowserControllerTest, PhoneAndMailLinksGoToThePhoneWithoutAnAlert)
{
    open("http://www.demo.test/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(waitForPage("Demo Web"));
    // The tel link must reach the system handler exactly once, with no failure alert, while the
    // page keeps its address and title.
    runScript("document.querySelector('a[href^=\"tel:\"]').click()");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !openedURLs().empty(); }, 10));
    // Manual then real time, so late transitions and engine callbacks can still show a stray alert
    // or a second hand-off.
    RunLoop::main().runFor(0.5);
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"tel:555-0123"});
    EXPECT_FALSE(browser->failureAlert());
    EXPECT_EQ(browser->webView()->request().url()->absoluteString(), "http://www.demo.test/");
    EXPECT_EQ(browser->topNavItem()->title(), "Demo Web");
}

TEST_F(AdwickBrowserControllerTest, AStoreLinkOnThePageIsCleanedForThePhone)
{
    open("http://www.demo.test/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(waitForPage("Demo Web"));
    // The affiliate link redirects to the store; the cleaner follows the redirects and hands the
    // final store address, query included, to the system.
    runScript("document.querySelector('a[href^=\"http://click.affiliate.test\"]').click()");
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        auto urls = openedURLs();
        return std::find(urls.begin(), urls.end(), "http://apps.store.test/app/soundpad/id1001?mt=8&partner=tw") != urls.end();
    }, 20));
    // The page follows the same redirects; the phone opens the store once.
    RunLoop::main().runUntil([&] { return !browser->webView()->isLoading() && browser->topNavItem()->title() == "Soundpad"; }, 10);
    EXPECT_EQ(browser->webView()->request().url()->host(), "apps.store.test");
    // Although the web view ends on the store page too, the handler received the address only
    // once.
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"http://apps.store.test/app/soundpad/id1001?mt=8&partner=tw"});
}

TEST_F(AdwickBrowserControllerTest, DoneClosesAndTheWebViewLingersTenSeconds)
{
    open("http://www.demo.test/slow");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    // Weak reference, so the test can see when the browser's web view is finally released.
    std::weak_ptr<WebView> web = browser->webView();
    browser->topNavItem()->leftBarButtonItem()->activate();
    // Dropping the test's reference right after Done leaves the browser's own cleanup to keep the
    // web view alive.
    browser.reset();
    RunLoop::main().runFor(1.0);
    // One manual second later the app window is key again, no modal is on screen and only one
    // window remains.
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_FALSE(AdwickModalViewController::onScreen());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
    EXPECT_FALSE(web.expired());
    // At 10.5 seconds after closing, the web view is gone.
    RunLoop::main().runFor(9.5);
    EXPECT_TRUE(web.expired());
    // Closing during the load leaves no alert behind.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

// A page that would act after Done (a call its tap scheduled) does not:
// the lingering view shows a blank page and tells the browser nothing.
TEST_F(AdwickBrowserControllerTest, AfterDoneThePageActsNoMore)
{
    open("http://www.demo.test/hostile/loop.html");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->topNavItem()->title().starts_with("Loop"); }, 20));
    // Schedules a tel navigation 600 ms after Done is tapped, so it can only fire after closing,
    // and it must reach nothing.
    runScript("setTimeout(function () { location.href = 'tel:555-0177'; }, 600)");
    std::weak_ptr<WebView> web = browser->webView();
    browser->topNavItem()->leftBarButtonItem()->activate();
    RunLoop::main().runUntil([] { return false; }, 1.5);
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(openedURLs().empty());
    ASSERT_FALSE(web.expired());
    // The lingering view has no delegate left, so nothing it does reaches the browser.
    EXPECT_FALSE(web.lock()->delegate());
    // After closing it is expected to show about:blank with no load in progress.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return web.lock()->request().url()->absoluteString() == "about:blank" && !web.lock()->isLoading();
    }, 10));
    // Its timers are gone with it.
    std::string title = web.lock()->title();
    RunLoop::main().runUntil([] { return false; }, 1.2);
    EXPECT_EQ(web.lock()->title(), title);
    EXPECT_EQ(WebView::loadingCount(), 0u);
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST_F(AdwickBrowserControllerTest, ClosingDuringACleanersRedirectsCancelsIt)
{
    // /click is delayed 3 seconds, so the cleaner is still mid-redirect when the browser closes.
    sandbox.server().faults().set("/click", sandbox::FaultSwitches::Fault::fromQuery("delay=3"));
    open("http://www.demo.test/");
    if (!browser->webView()->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    // Called directly as a user navigation so that a cleaner starts for the affiliate link.
    browser->applyLoadPolicy(*URL::parse("http://click.affiliate.test/click?offer=5"), true, true);
    ASSERT_TRUE(browser->cleaner());
    std::weak_ptr<AdwickStoreURLCleaner> cleaner = browser->cleaner();
    browser->dismissModal();
    RunLoop::main().runFor(1.0);
    browser.reset();
    // Releasing the browser releases the cleaner at once; after waiting past the delay, nothing
    // has been opened.
    EXPECT_TRUE(cleaner.expired());
    RunLoop::main().runUntil([] { return false; }, 3.5);
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(AdwickBrowserControllerTest, AMissingAddressIsNotSupported)
{
    // With no address at all, the browser shows the same not-supported message that the table
    // gives for -1000 and -1002.
    browser->presentBrowserFromView(banner, std::nullopt);
    RunLoop::main().runFor(0.81);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->failureAlert() != nullptr; }, 10));
    EXPECT_EQ(browser->failureAlert()->message(), AdwickLocalizer::sharedLocalizer().localizedStringForKey("That page is not supported."));
    browser->failureAlert()->dismissWithClickedButtonIndex(0, false);
}

}  // namespace
