/*
 * Tests for AdwickController as it drives an AdwickView banner against a sandbox ad server. They
 * cover the first ad and its single host notification, throttled fresh ads that flip in over the
 * old view, image banners that stay, how failures are reported and how a host may drop the banner
 * from a callback. They also cover which landing-page operation a click answer reaches, the search
 * ad flow, click reports and download timeouts. The fixture resets the shared Application around
 * each test and steps a manual clock past throttle intervals. The sandbox's catalog queues named
 * ads and its fault switches break chosen paths; TestHost counts didReceiveAd and
 * didFailToReceiveAd calls.
 */
#include "AdTestSupport.h"

#include "ads/core/AdwickController.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/core/AdwickViewInternal.h"
#include "ads/landing/AdwickBrowserController.h"
#include "ads/landing/AdwickSearchViewController.h"
#include "ads/views/AdwickSearchAdView.h"
#include "ads/views/AdwickSingleAdView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "json/JSONDeserializer.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemURLHandler.h"

using namespace platform;
using namespace adstest;

namespace {

class AdwickControllerTest : public ::testing::Test {
protected:
    // Clears the shared Application first, so URLs opened by an earlier test do not appear in
    // openedURLs.
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        Application::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The banner is released before the shared application is reset again.
        banner.reset();
        Application::shared().resetForTesting();
    }

    // A banner whose first ad is the catalog ad `name`; waits for its fate.
    void startBanner(const std::string& name)
    {
        // Queues the named catalog ad as the server's next answer.
        EXPECT_TRUE(sandbox.server().catalog().serveNext(name));
        banner = AdwickView::requestAdWithDelegate(host);
        // Returns once the host has heard either callback, success or failure.
        EXPECT_TRUE(waitFor([&] { return host->received + host->failed > 0; }));
    }
    std::shared_ptr<AdwickController> controller() const { return controllerOf(banner); }
    std::shared_ptr<AdwickSingleAdView> shownView() const { return displayedAdView(*banner); }
    // A fresh ad, once the throttle lets it through; waits until it is no longer loading.
    void freshAd(const std::optional<std::string>& name)
    {
        // Moves the manual clock one full freshAdInterval ahead, so the throttle lets this request
        // through.
        clock.clock().advance(AdwickController::freshAdInterval);
        if (name) {
            EXPECT_TRUE(sandbox.server().catalog().serveNext(*name));
        }
        banner->requestFreshAd();
        // Loading must start synchronously inside requestFreshAd.
        EXPECT_TRUE(controller()->loadingAd());
        EXPECT_TRUE(waitFor([&] { return !controller()->loadingAd(); }));
    }
    // Counts requests to the ad source, one per ad asked for.
    size_t adRequests() { return sandbox.requestsTo("/ad_source.php").size(); }
    const std::vector<URL>& openedURLs() { return Application::shared().systemURLHandler()->openedURLs(); }

    testing_support::ManualClockScope clock;
    testing_support::SandboxScope sandbox;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    // Declared last, so it is destroyed first, before the host, sandbox and clock it relies on.
    std::shared_ptr<AdwickView> banner;
};

TEST_F(AdwickControllerTest, BannerStartsItsFirstAdAndTellsTheHostOnce)
{
    // The reported version is a fixed string.
    EXPECT_EQ(AdwickView::version(), "20090609");
    startBanner("01-url-text");
    EXPECT_EQ(banner->frame(), Rect(0, 0, 320, 48));
    EXPECT_EQ(banner->backgroundColor(), Color::clear());
    EXPECT_EQ(banner->autoresizingMask() & (Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight), 0u);
    EXPECT_EQ(host->received, 1);
    EXPECT_EQ(host->failed, 0);
    ASSERT_EQ(banner->subviews().size(), 1u);
    auto shown = shownView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ad(), controller()->currentlyDisplayedAd());
    EXPECT_EQ(shown->controller(), controller());
    EXPECT_EQ(shown->frame(), banner->bounds());
    EXPECT_EQ(controller()->adSize(), Size(320, 48));

    freshAd("02-canvas-text");
    freshAd("03-call-text");
    EXPECT_EQ(controller()->currentlyDisplayedAd()->action(), "call");
    // Only the first ad is reported to the host; the two fresh ads that follow leave received at
    // 1.
    EXPECT_EQ(host->received, 1) << "fresh ads are not told";
    EXPECT_EQ(host->failed, 0);
}

TEST_F(AdwickControllerTest, FreshAdsAreThrottledAndFlipInOverTheOldOne)
{
    startBanner("01-url-text");
    std::weak_ptr<View> oldView = shownView();
    auto oldAd = controller()->currentlyDisplayedAd();

    // 45 seconds after the first ad, so the first fresh request passes the throttle.
    clock.clock().advance(45);
    ASSERT_TRUE(sandbox.server().catalog().serveNext("02-canvas-text"));
    banner->requestFreshAd();
    // Throttle per the test's comments: the second request is dropped, and so is the one 29.9
    // seconds later. The last request, 0.2 seconds after that, is 30.1 seconds after the first and
    // goes through.
    banner->requestFreshAd();  // within 30 seconds: nothing
    clock.clock().advance(29.9);
    banner->requestFreshAd();  // still within 30 seconds of the first
    ASSERT_TRUE(waitFor([&] { return !controller()->loadingAd(); }));
    settle();
    // Of the three requests only one reached the server.
    EXPECT_EQ(adRequests(), 2u) << "the first ad and one fresh one";

    auto newView = shownView();
    ASSERT_TRUE(newView);
    EXPECT_EQ(newView->ad()->action(), "canvas");
    EXPECT_EQ(controller()->currentlyDisplayedAd(), newView->ad());
    EXPECT_EQ(banner->subviews(), std::vector<std::shared_ptr<View>> {newView});
    // The retired view is kept alive by the flip transition, with its tag cleared to 0.
    ASSERT_FALSE(oldView.expired()) << "the retired view lives until the flip ends";
    EXPECT_EQ(oldView.lock()->tag(), 0);
    // The retired ad's delegate is cleared, so it can no longer call the host.
    EXPECT_FALSE(oldAd->delegate()) << "the retired ad no longer speaks to the host";
    // Drops the test's own reference to the retired ad before the flip is run out.
    oldAd.reset();

    // After the flip's full duration and an idle run loop, nothing holds the retired view.
    RunLoop::main().runFor(AdwickController::flipDuration);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(oldView.expired());

    clock.clock().advance(0.2);
    banner->requestFreshAd();  // 30.1 seconds after the last fresh request
    EXPECT_TRUE(controller()->loadingAd());
}

TEST_F(AdwickControllerTest, AnImageBannerStaysOnShow)
{
    startBanner("07-url-banner");
    ASSERT_EQ(controller()->currentlyDisplayedAd()->medium(), AdwickAd::ImageBanner);
    // Every minute past the interval, a fresh request still loads nothing while an image banner is
    // shown.
    for (int minute = 0; minute < 3; ++minute) {
        clock.clock().advance(60);
        banner->requestFreshAd();
        EXPECT_FALSE(controller()->loadingAd());
    }
    settle();
    EXPECT_EQ(adRequests(), 1u);
}

TEST_F(AdwickControllerTest, FailuresOfTheFirstAdAreToldOnceAndOfFreshAdsNever)
{
    // Each fault, whether a server error, a truncated, unparsable or oversized answer, fails the
    // first ad. The same holds whether it hits the ad request or the ad's image.
    for (const char* fault : {"status=500", "truncate=1", "garbage=1", "huge=1"}) {
        SCOPED_TRACE(fault);
        for (const char* path : {"/ad_source.php", "/static/iphone/ads/globe.png"}) {
            SCOPED_TRACE(path);
            // A new host per pass so the counts start at zero; startBanner replaces the previous
            // banner.
            host = std::make_shared<TestHost>();
            sandbox.server().faults().clearAll();
            sandbox.server().faults().set(path, sandbox::FaultSwitches::Fault::fromQuery(fault));
            startBanner("01-url-text");
            settle();
            EXPECT_EQ(host->failed, 1);
            EXPECT_EQ(host->received, 0);
            EXPECT_FALSE(controller()->currentlyDisplayedAd());
            EXPECT_TRUE(banner->subviews().empty());
        }

        // A banner with an ad on show keeps it when a fresh one fails.
        host = std::make_shared<TestHost>();
        sandbox.server().faults().clearAll();
        startBanner("01-url-text");
        auto shown = shownView();
        auto shownAd = controller()->currentlyDisplayedAd();
        // The fault is set only after the first ad is shown, so only the fresh ad's request fails.
        sandbox.server().faults().set("/ad_source.php", sandbox::FaultSwitches::Fault::fromQuery(fault));
        freshAd("02-canvas-text");
        settle();
        EXPECT_EQ(controller()->currentlyDisplayedAd(), shownAd);
        EXPECT_EQ(banner->subviews(), std::vector<std::shared_ptr<View>> {shown});
        EXPECT_EQ(host->received, 1);
        EXPECT_EQ(host->failed, 0);
    }
}

// An endpoint that cannot be loaded fails at once; the host still hears of it.
TEST_F(AdwickControllerTest, AnUnloadableEndpointFailsTheFirstAdAfterTheBannerExists)
{
    // An endpoint with a scheme that cannot be loaded: no request reaches the server, yet the
    // failure is still told to the host.
    host->endpointAnswer = std::optional<std::string>("gopher://ads.adwick.test/ad_source.php");
    startBanner("01-url-text");
    settle();
    EXPECT_EQ(host->failed, 1);
    EXPECT_EQ(host->received, 0);
    EXPECT_EQ(adRequests(), 0u);
}

TEST_F(AdwickControllerTest, AfterAFailedFirstAdAFreshOneShowsWithoutPredecessorAndUntold)
{
    sandbox.server().faults().set("/ad_source.php", sandbox::FaultSwitches::Fault::fromQuery("status=500"));
    startBanner("01-url-text");
    ASSERT_EQ(host->failed, 1);
    sandbox.server().faults().clearAll();
    // After a failed first ad the banner shows a fresh ad with nothing to flip from. The host
    // hears nothing new: received stays 0 and failed stays 1.
    freshAd("01-url-text");
    ASSERT_TRUE(shownView());
    EXPECT_EQ(shownView()->ad(), controller()->currentlyDisplayedAd());
    EXPECT_EQ(host->received, 0);
    EXPECT_EQ(host->failed, 1);
}

// Lets the banner go from whichever callback it hears.
struct LettingGoHost : TestHost {
    // Points at the fixture's banner field, so resetting it from a callback drops the test's only
    // reference to the banner.
    std::shared_ptr<AdwickView>* banner = nullptr;
    void didReceiveAd(AdwickView&) override { banner->reset(); }
    void didFailToReceiveAd(AdwickView&) override { banner->reset(); }
};

TEST_F(AdwickControllerTest, TheHostMayLetTheBannerGoWhenTold)
{
    // The status=500 fault is set only for the second pass, so the failure callback is tested
    // after the success callback.
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        if (!succeeds)
            sandbox.server().faults().set("/ad_source.php", sandbox::FaultSwitches::Fault::fromQuery("status=500"));
        auto lettingGo = std::make_shared<LettingGoHost>();
        lettingGo->banner = &banner;
        ASSERT_TRUE(sandbox.server().catalog().serveNext("01-url-text"));
        banner = AdwickView::requestAdWithDelegate(lettingGo);
        std::weak_ptr<AdwickController> weakController = controller();
        std::weak_ptr<AdwickAd> weakAd = controller()->currentlyDisplayedAd();
        // Runs until the host's callback has dropped the banner.
        ASSERT_TRUE(waitFor([&] { return !banner; }));
        // Once the run loop is idle, the controller and its ad must both be freed. Releasing the
        // banner from inside a callback therefore leaves no work holding them.
        RunLoop::main().runUntilIdle();
        EXPECT_TRUE(weakController.expired());
        EXPECT_TRUE(weakAd.expired());
    }
}

// Records which landing-page operation the dispatch reaches, with its arguments.
class RecordingController final : public AdwickController {
public:
    // The constructor is private, so create is the only way to build one, and it uses new because
    // make_shared cannot reach a private constructor.
    static std::shared_ptr<RecordingController> create() { return std::shared_ptr<RecordingController>(new RecordingController); }

    void launchWebClick(const std::optional<URL>& url) override { note("launchWebClick", url); }
    void displayCanvasWithURL(const std::optional<URL>& url, AdwickAd&) override { note("displayCanvasWithURL", url); }
    void showClickToCallAlert(const std::optional<URL>& number, const std::optional<std::string>& acquisition) override
    {
        note("showClickToCallAlert", number, acquisition.value_or("(null)"));
    }
    void showClickToContactsAlert(const std::optional<Value>& contact, const std::optional<std::string>& acquisition) override
    {
        // The organization, "?" for a contact without one, or "(null)" for no contact. A missing
        // acquisition address is written "(null)" too.
        operations.push_back(std::string("showClickToContactsAlert ") + (contact ? std::string(contact->find("organization") ? contact->find("organization")->asString() : "?") : "(null)") + " " +
                             acquisition.value_or("(null)"));
    }
    void cleanStoreURL(const std::optional<URL>& url) override { note("cleanStoreURL", url); }

    std::vector<std::string> operations;

private:
    RecordingController() = default;
    void note(const char* operation, const std::optional<URL>& url, const std::string& more = {})
    {
        // A missing URL is written "(null)", so a row can tell no address from a wrong one.
        operations.push_back(std::string(operation) + " " + (url ? url->absoluteString() : "(null)") + (more.empty() ? "" : " " + more));
    }
};

// Which landing-page operation each click response reaches, row by row.
TEST_F(AdwickControllerTest, ClickDispatchTable)
{
    struct Row {
        const char* action;
        const char* response;   // nullptr: the answer was not a JSON object
        const char* operation;  // the operation reached with its arguments, or nullptr for none
        const char* opened;     // what the system was asked to open, or nullptr
    };
    // As these rows show, "app" and "store" always reach cleanStoreURL. A url or canvas action
    // reaches it too when its redirect is one of these store or affiliate addresses. A redirect
    // that is not a string or not a valid URL reaches its operation with no URL. "video" is no
    // landing-page operation: its redirect is opened by the system, if there is one.
    const Row rows[] = {
        {"app", R"({"redirect_url": "http://click.affiliate.test/click?offer=1001"})",
         "cleanStoreURL http://click.affiliate.test/click?offer=1001", nullptr},
        {"store", R"({"redirect_url": "http://apps.store.test/app/soundpad/id1001?mt=8"})",
         "cleanStoreURL http://apps.store.test/app/soundpad/id1001?mt=8", nullptr},
        {"url", R"({"redirect_url": "http://ax.buy.store.test/app/x"})", "cleanStoreURL http://ax.buy.store.test/app/x", nullptr},
        {"canvas", R"({"redirect_url": "itms://apps.store.test/app/x"})", "cleanStoreURL itms://apps.store.test/app/x", nullptr},
        {"app", "{}", "cleanStoreURL (null)", nullptr},
        {"url", R"({"redirect_url": "http://www.demo.test/"})", "launchWebClick http://www.demo.test/", nullptr},
        {"url", "{}", "launchWebClick (null)", nullptr},
        {"url", nullptr, "launchWebClick (null)", nullptr},
        {"url", R"({"redirect_url": 42})", "launchWebClick (null)", nullptr},
        {"url", R"({"redirect_url": "http://www.demo.test/a page"})", "launchWebClick (null)", nullptr},
        {"url", R"({"redirect_url": "not a url"})", "launchWebClick (null)", nullptr},
        {"canvas", R"({"redirect_url": "http://www.demo.test/gallery.html"})", "displayCanvasWithURL http://www.demo.test/gallery.html", nullptr},
        {"canvas", R"({"redirect_url": {"u": 1}})", "displayCanvasWithURL (null)", nullptr},
        {"call", R"({"redirect_url": "tel://555-0123", "acquisition_url": "http://clicks.adwick.test/acquire/03"})",
         "showClickToCallAlert tel://555-0123 http://clicks.adwick.test/acquire/03", nullptr},
        {"call", nullptr, "showClickToCallAlert (null) (null)", nullptr},
        {"contact", R"({"contact": {"organization": "Demo Garage"}, "acquisition_url": 7})",
         "showClickToContactsAlert Demo Garage (null)", nullptr},
        {"contact", R"({"contact": "Demo Garage"})", "showClickToContactsAlert (null) (null)", nullptr},
        {"video", R"({"redirect_url": "http://video.demo.test/watch?v=trailer"})", nullptr, "http://video.demo.test/watch?v=trailer"},
        {"video", "{}", nullptr, nullptr},
        {"video", nullptr, nullptr, nullptr},
    };
    auto image = Image::filled(2, 2, Color::white());
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.action) + " " + (row.response ? row.response : "(not an object)"));
        Application::shared().resetForTesting();
        auto controller = RecordingController::create();
        // The row's action goes under key "6"; images are 2 by 2 white fills, enough for a loaded
        // ad.
        auto ad = AdwickAd::createLoaded(
            Value::dictionary({{"text", "Hi"}, {"6", row.action}, {"jsonp_url", "http://clicks.adwick.test/click/x"}}), image, image);
        ASSERT_EQ(ad->state(), AdwickAd::Loaded);
        std::optional<Value> response;
        if (row.response)
            response = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(row.response));
        // Calls the success path directly with the row's answer, so no network is involved.
        controller->clickDidSucceed(*ad, response);
        EXPECT_EQ(controller->operations, row.operation ? std::vector<std::string> {row.operation} : std::vector<std::string> {});
        std::vector<std::string> opened;
        for (const auto& url : openedURLs())
            opened.push_back(url.absoluteString());
        EXPECT_EQ(opened, row.opened ? std::vector<std::string> {row.opened} : std::vector<std::string> {});
    }

    // The real store operation with no address opens nothing and says so.
    Application::shared().resetForTesting();
    // The real controller, not the recording one, handles a store click with no address by logging
    // and opening nothing.
    auto controller = AdwickController::create();
    LogCapture log;
    auto ad = AdwickAd::createLoaded(
        Value::dictionary({{"text", "Hi"}, {"6", "store"}, {"jsonp_url", "http://clicks.adwick.test/click/x"}}), image, image);
    controller->clickDidSucceed(*ad, Value::dictionary({}));
    EXPECT_TRUE(log.contains("cleanStoreURL: no store address to open"));
    EXPECT_TRUE(openedURLs().empty());

    // A tapped search ad asks for its page; nothing opens outside.
    Application::shared().resetForTesting();
    // With key "20" set, the ad's medium is SearchAd, as the next assertion checks.
    auto search = AdwickAd::createLoaded(Value::dictionary({{"text", "Find"}, {"6", "url"}, {"20", 1},
                                                             {"jsonp_url", "http://clicks.adwick.test/click/x"}}),
                                         image, image);
    ASSERT_EQ(search->medium(), AdwickAd::SearchAd);
    // Showing the search page creates a search controller with the given page URL and opens
    // nothing outside the app.
    EXPECT_TRUE(controller->displaySearchWithAd(*search, std::string("Find"), std::string("http://www.demo.test/search-help.html")));
    ASSERT_TRUE(controller->searchController());
    EXPECT_EQ(controller->searchController()->webpageURL(), std::optional<std::string>("http://www.demo.test/search-help.html"));
    EXPECT_TRUE(openedURLs().empty());
}

// The sandbox's search ad: its banner opens the search page, whose search is
// the ad's click; a failed click closes the page, a good one opens the result.
TEST_F(AdwickControllerTest, ASearchAdOpensItsPageAndItsSearchIsTheClick)
{
    // The host's background answer must come through as the search page's tint.
    host->backgroundAnswer = std::optional<Color>(Color(0.1f, 0.5f, 0.2f, 1));
    startBanner("08-url-search");
    auto shown = std::dynamic_pointer_cast<AdwickSearchAdView>(shownView());
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->clickAnimationView());
    auto window = Window::create(Screen::mainScreen().bounds());
    // The banner sits at y 412 with height 48, so the touch at (160, 436) lands in its middle: 412
    // + 24 = 436.
    banner->setFrame({0, 412, 320, 48});
    window->addSubview(banner);
    window->makeKeyAndVisible();

    struct Case {
        const char* clickFault;  // nullptr: the click succeeds
        bool browserOpens;
    } cases[] = {{"status=500", false}, {nullptr, true}};
    // The failing click comes first, so the search page must close without a browser. The second
    // pass's good click then opens the browser checked after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clickFault ? c.clickFault : "no fault");
        sandbox.server().faults().clearAll();
        if (c.clickFault)
            sandbox.server().faults().set("/click/08-url-search", sandbox::FaultSwitches::Fault::fromQuery(c.clickFault));
        Application::shared().handleTouch(TouchPhase::Began, {160, 436});
        Application::shared().handleTouch(TouchPhase::Ended, {160, 436});
        auto page = controller()->searchController();
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isPresenting());
        EXPECT_EQ(page->placeholderText(), std::optional<std::string>("Search the Demo Web"));
        EXPECT_EQ(page->webpageURL(), std::optional<std::string>("http://www.demo.test/search-help.html"));
        EXPECT_EQ(page->tintColor(), std::optional<Color>(Color(0.1f, 0.5f, 0.2f, 1)));
        EXPECT_EQ(page->searchBarHeight(), 48);
        EXPECT_EQ(page->tileImage(), shown->ad()->userImage());
        // Lets the page's opening transition finish before searching.
        clock.clock().advance(1);
        RunLoop::main().runFor(1);
        page->performSearch(std::string("fish & chips"));
        // Waits until the page closes or a browser appears, whichever the click's outcome brings.
        ASSERT_TRUE(waitFor([&] { return !page->isPresenting() || controller()->browserController(); }));
        // The browser fades in over the page, which then leaves.
        RunLoop::main().runFor(1);
        EXPECT_FALSE(page->isPresenting());
        EXPECT_EQ(controller()->browserController() != nullptr, c.browserOpens);
        auto reports = sandbox.requestsTo("/click/08-url-search");
        ASSERT_FALSE(reports.empty());
        // The typed query is sent in the click report's body, unescaped.
        EXPECT_NE(reports.back().body.find(R"("query":"fish & chips")"), std::string::npos) << reports.back().body;
        // The closing transition gives the banner back.
        RunLoop::main().runFor(2);
        // After the closing transition the banner is visible again.
        EXPECT_FALSE(banner->isHidden());
    }
    // The click's answer named the results page for the query, escaped.
    ASSERT_TRUE(controller()->browserController());
    ASSERT_TRUE(controller()->browserController()->webView());
    auto url = controller()->browserController()->webView()->request().url();
    ASSERT_TRUE(url);
    // The results page from the click's answer carries the query percent-escaped: space as %20 and
    // ampersand as %26.
    EXPECT_EQ(url->absoluteString(), "http://www.demo.test/search?q=fish%20%26%20chips");
    // Dismisses the browser and runs the loop long enough for its transitions to end before
    // teardown.
    controller()->browserController()->dismissModal();
    RunLoop::main().runFor(12);
}

TEST_F(AdwickControllerTest, ATapIsReportedWithItsDataAndItsAnswerDispatched)
{
    // An action outside the page table: its answer is opened by the system.
    startBanner("11-video-text");
    auto shown = shownView();
    ASSERT_TRUE(shown);
    Value data = Value::dictionary({{"interactions", Value::array({"0,160,24,0.100000", "1,160,24,0.200000"})}});
    // Clicking with data posts that data as the report's JSON body, and the ad is ClickSent until
    // the answer comes.
    controller()->clickWithData(*shown, data);
    EXPECT_EQ(shown->ad()->state(), AdwickAd::ClickSent);
    ASSERT_TRUE(waitFor([&] { return !openedURLs().empty(); }));
    EXPECT_EQ(openedURLs()[0].absoluteString(), "http://video.demo.test/watch?v=trailer");
    auto reports = sandbox.requestsTo("/click/11-video-text");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].body, R"({"interactions":["0,160,24,0.100000","1,160,24,0.200000"]})");
    EXPECT_EQ(shown->ad()->state(), AdwickAd::Loaded);

    // A click without data sends a GET report and again opens the answer.
    controller()->click(*shown);
    ASSERT_TRUE(waitFor([&] { return openedURLs().size() == 2; }));
    reports = sandbox.requestsTo("/click/11-video-text");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].method, "GET");

    // A failed report dispatches nothing and gives the ad back: pulse,
    // spinner and restore run their course on the clock, then it takes touches.
    for (const char* fault : {"status=500", "truncate=1", "huge=1"}) {
        SCOPED_TRACE(fault);
        sandbox.server().faults().set("/click/11-video-text", sandbox::FaultSwitches::Fault::fromQuery(fault));
        auto before = sandbox.requestsTo("/click/11-video-text").size();
        // Runs the previous click's animation to its end, so the view takes touches again before
        // the next click.
        RunLoop::main().runFor(2.0);
        ASSERT_TRUE(shown->isUserInteractionEnabled());
        controller()->click(*shown);
        EXPECT_FALSE(shown->isUserInteractionEnabled()) << "the click animation runs";
        // A failed report returns the ad to Loaded and opens nothing more: opened URLs stay at 2.
        ASSERT_TRUE(waitFor([&] { return shown->ad()->state() == AdwickAd::Loaded; }));
        settle();
        EXPECT_EQ(sandbox.requestsTo("/click/11-video-text").size(), before + 1);
        EXPECT_EQ(openedURLs().size(), 2u);
        // Pulse, spinner and restore finish within two seconds, leaving interaction on, no spinner
        // and no pulse animation.
        RunLoop::main().runFor(2.0);
        EXPECT_TRUE(shown->isUserInteractionEnabled());
        EXPECT_FALSE(shown->spinner());
        EXPECT_FALSE(shown->clickAnimationView()->layer().animationForKey(AdwickSingleAdView::pulseAnimationKey));
    }
}

// An answer that never comes ends like any other failure once the download
// times out (a minute of real time, so all three cases share that minute).
TEST_F(AdwickControllerTest, AnAnswerPastTheTimeOutFailsTheAdTheImageAndTheClick)
{
    // A 90-second delay outlasts the download timeout, which the test's comments give as a minute.
    auto delayed = sandbox::FaultSwitches::Fault::fromQuery("delay=90");
    auto& catalog = sandbox.server().catalog();

    // The click report of an ad on show.
    startBanner("01-url-text");
    ASSERT_EQ(host->received, 1);
    auto clicked = shownView();
    sandbox.server().faults().set("/click/01-url-text", delayed);
    // The click report is left in flight while the other two downloads start, so all three share
    // one timeout period.
    controller()->click(*clicked);

    // The image of a first ad.
    sandbox.server().faults().set("/static/iphone/ads/canvas.png", delayed);
    auto imageHost = std::make_shared<TestHost>();
    ASSERT_TRUE(catalog.serveNext("02-canvas-text"));
    auto imageBanner = AdwickView::requestAdWithDelegate(imageHost);
    // Waits until the image request has arrived before delaying the ad source. Otherwise this
    // banner's own ad request would be delayed instead of its image.
    ASSERT_TRUE(waitFor([&] { return sandbox.requestsTo("/static/iphone/ads/canvas.png").size() == 1; }));

    // The ad request itself.
    sandbox.server().faults().set("/ad_source.php", delayed);
    auto adHost = std::make_shared<TestHost>();
    auto adBanner = AdwickView::requestAdWithDelegate(adHost);

    // Bounded at the timeout plus 30 seconds, so the three must have failed through their
    // timeouts, not some later path.
    bool ended = RunLoop::main().runUntil(
        [&] { return adHost->failed && imageHost->failed && clicked->ad()->state() == AdwickAd::Loaded; },
        AdwickURLDownload::timeoutInterval + 30);
    ASSERT_TRUE(ended);
    EXPECT_EQ(adHost->received, 0);
    EXPECT_EQ(imageHost->received, 0);
    EXPECT_TRUE(openedURLs().empty()) << "a failed click opens nothing";
    RunLoop::main().runFor(2.0);
    EXPECT_TRUE(clicked->isUserInteractionEnabled()) << "the clicked ad is given back";
    // Three ad requests: the first banner, the image banner and the delayed one, 1 + 1 + 1.
    EXPECT_EQ(sandbox.requestsTo("/ad_source.php").size(), 3u);
}

}  // namespace
