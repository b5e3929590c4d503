/*
 * Tests the inspector panel, which shows the events recorded for each numbered ad. Fixture helpers
 * feed events through AdwickInspector::shared() under a manual clock, and the panel reads them
 * from an AdwickInspectorHistory created for each test. The checks cover the timeline steps built
 * from the events, updates while the panel is open, the history's limits on ads and events, the
 * cutting of huge texts, and the indented JSON used for responses. Two further tests check that
 * opening and closing the panel over a live banner changes nothing, and that the sandbox's next ad
 * can be chosen from the catalog.
 */
#include "AdTestSupport.h"
#include "InspectorTestSupport.h"
#include "ReferenceImages.h"

#include "ads/core/AdwickController.h"
#include "ads/core/AdwickViewInternal.h"
#include "ads/inspector/AdwickInspectorDetailView.h"
#include "ads/inspector/AdwickInspectorHistory.h"
#include "ads/inspector/AdwickInspectorPanel.h"
#include "ads/inspector/AdwickInspectorTimelineView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TableView.h"

using namespace platform;
using namespace adstest;
using Kind = AdwickInspectorEvent::Kind;

namespace {

class AdwickInspectorPanelTest : public ::testing::Test {
protected:
    // Resetting the application before and after each test keeps windows left by the panel or a
    // banner out of the next test.
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        Application::shared().resetForTesting();
    }
    void TearDown() override
    {
        panel.reset();
        Application::shared().resetForTesting();
    }
    // Advances the manual clock by after seconds before recording, so the gaps between events
    // become the step durations the timeline shows.
    void record(Kind kind, uint64_t ad, double after, std::vector<std::pair<std::string, Value>> fields)
    {
        clock.clock().advance(after);
        AdwickInspector::shared().record(kind, ad, std::move(fields));
    }
    // Two ads told as the ad client tells them: one shown and clicked, one
    // whose request failed.
    void recordTwoAds()
    {
        // Ad 41 goes through the whole sequence: a response 42 ms after its request, an image
        // download, drawing, a click 2.5 s later and its landing. Ad 42 sends its request 30 s
        // later and fails after 12 ms.
        const uint64_t shown = 41;
        record(Kind::State, shown, 0, {{"from", 0}, {"state", 1}, {"name", "loadingBrowserIcons"}});
        record(Kind::State, shown, 0, {{"from", 2}, {"state", 3}, {"name", "requestSent"}});
        record(Kind::Request, shown, 0,
               {{"url", "http://ads.adwick.test/ad_source.php?s=c3f07e91d2b85a4&f=jsonp&l=fr"},
                {"endpoint", "http://ads.adwick.test/ad_source.php"},
                {"params", Value::dictionary({{"s", "c3f07e91d2b85a4"}, {"f", "jsonp"}, {"client_sdk", "1"}, {"l", "fr"}})}});
        record(Kind::Response, shown, 0.042,
               {{"status", 200}, {"bytes", 120},
                {"body", R"({"text":"Fresh sounds every day","6":"url","jsonp_url":"http://clicks.adwick.test/click/01","204":"/static/iphone/ads/url.png"})"},
                {"form", "text"}, {"medium", 0}});
        record(Kind::State, shown, 0, {{"from", 3}, {"state", 4}, {"name", "loadingImages"}});
        record(Kind::Download, shown, 0.018,
               {{"purpose", "image"}, {"identifier", "userImage"}, {"url", "http://static.adwick.test/static/iphone/ads/url.png"},
                {"status", 200}, {"bytes", 2210}, {"seconds", 0.018}, {"ok", true}});
        record(Kind::State, shown, 0, {{"from", 4}, {"state", 6}, {"name", "loaded"}});
        record(Kind::Drawn, shown, 0.016, {{"state", 6}});
        record(Kind::Click, shown, 2.5,
               {{"url", "http://clicks.adwick.test/click/01"}, {"method", "POST"},
                {"data", Value::dictionary({{"interactions", Value::array({"0,160,24,0.1", "1,160,24,0.2"})}})}});
        record(Kind::ClickResponse, shown, 0.031, {{"status", 200}, {"bytes", 52}, {"body", R"({"redirect_url":"http://www.demo.test/"})"}});
        record(Kind::Landing, shown, 0,
               {{"action", "url"}, {"destination", "http://www.demo.test/"}, {"page", "browser"},
                {"reason", "the action \"url\" opens the in-app browser"}});
        const uint64_t failed = 42;
        record(Kind::Request, failed, 30, {{"url", "http://ads.adwick.test/ad_source.php?s=c3f07e91d2b85a4"},
                                           {"params", Value::dictionary({{"s", "c3f07e91d2b85a4"}})}});
        record(Kind::Failure, failed, 0.012,
               {{"stage", "request"}, {"domain", "kAdwickURLDownloadErrorDomain"}, {"code", -3}, {"message", "HTTP status 500"}});
        record(Kind::State, failed, 0, {{"from", 3}, {"state", 7}, {"name", "failed"}});
    }

    testing_support::ManualClockScope clock;
    std::shared_ptr<AdwickInspectorHistory> history = AdwickInspectorHistory::create();
    std::shared_ptr<AdwickInspectorPanel> panel = AdwickInspectorPanel::create(history);
};

TEST_F(AdwickInspectorPanelTest, ThePanelShowsTheAdOnShowItsTimelineRequestAndResponse)
{
    recordTwoAds();
    panel->open();
    ASSERT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->selectedAd(), 41u) << "the ad on show comes selected";
    // The status line names the selected ad, the form taken from its response and its last state
    // name.
    EXPECT_NE(panel->statusText().find("ad #41 · text · loaded"), std::string::npos) << panel->statusText();

    std::vector<std::string> steps;
    for (const auto& step : panel->detailView()->timelineView()->steps())
        steps.push_back(step.name);
    EXPECT_EQ(steps, (std::vector<std::string> {"request", "response", "images", "on screen", "click", "landing"}));
    const auto& timeline = panel->detailView()->timelineView()->steps();
    // The response step runs from the request to the response, which were recorded 0.042 seconds
    // apart.
    EXPECT_NEAR(timeline[1].end - timeline[1].start, 0.042, 1e-6) << "the response took 42 ms";

    auto image = Compositor(2).renderScreen();
    EXPECT_TRUE(testing_support::matchesReference(*image, "tests/ads/reference", "inspector-panel-2x", 8));

    // Events of the ad on view reach the open panel as they happen.
    record(Kind::Pixel, 41, 0.5, {{"kind", "impression"}, {"url", "http://clicks.adwick.test/pixel/cpm/41"}});
    record(Kind::Failure, 41, 0, {{"stage", "click"}, {"domain", "AdwickAdErrorDomain"}, {"code", -7}, {"message", "empty"}});
    steps.clear();
    for (const auto& step : panel->detailView()->timelineView()->steps())
        steps.push_back(step.name);
    // The pixel event adds a pixels step, and the failure at the click stage adds a failed: click
    // step at the end.
    EXPECT_EQ(steps, (std::vector<std::string> {"request", "response", "images", "on screen", "click", "landing", "pixels",
                                                "failed: click"}));

    panel->selectAd(42);
    steps.clear();
    for (const auto& step : panel->detailView()->timelineView()->steps())
        steps.push_back(step.name + (step.failed ? " (red)" : ""));
    // Ad 42 has only its request and the failure, and the failure step is marked as failed.
    EXPECT_EQ(steps, (std::vector<std::string> {"request", "failed: request (red)"}));
}

TEST_F(AdwickInspectorPanelTest, TheHistoryKeepsTheLastTwentyAdsAndBoundsEachAd)
{
    // Recording 25 ads when only keptAds are kept drops the oldest, so with 20 kept the first one
    // left is ad 6.
    for (uint64_t ad = 1; ad <= 25; ++ad)
        record(Kind::Request, ad, 1, {{"url", "http://ads.adwick.test/ad_source.php"}});
    // Five hundred state events on one ad are cut back to keptEventsPerAd.
    for (int i = 0; i < 500; ++i)
        record(Kind::State, 25, 0, {{"state", 3}});
    ASSERT_EQ(history->ads().size(), AdwickInspectorHistory::keptAds);
    EXPECT_EQ(history->ads().front().number, 6u);
    EXPECT_EQ(history->ads().back().events.size(), AdwickInspectorHistory::keptEventsPerAd);
    record(Kind::Request, 3, 0, {}) ;
    EXPECT_FALSE(history->adNumbered(3)) << "an ad older than every kept one is not taken back";
    panel->open();
    // With the panel open, the ad list has one row per kept ad.
    EXPECT_EQ(panel->numberOfRowsInSection(*std::make_shared<TableView>(), 0), 20);
}

// Whatever size the ad server's texts come in, the details stay a few
// screens high (and their drawings a few megabytes).
TEST_F(AdwickInspectorPanelTest, HugeTextsAreCutForShowing)
{
    // 200 KiB of text goes into the request URL, the parameters and two response bodies, one of
    // them not JSON and one JSON holding a huge string.
    std::string huge(200 * 1024, 'w');
    record(Kind::Request, 9, 0, {{"url", "http://ads.adwick.test/ad_source.php?q=" + huge}, {"params", Value::dictionary({{"q", huge}})}});
    record(Kind::Response, 9, 0.1, {{"status", 200}, {"bytes", long(huge.size())}, {"body", "not json " + huge}});
    record(Kind::Response, 10, 0.1, {{"status", 200}, {"body", "{\"k\": \"" + huge + "\"}"}});
    for (uint64_t ad : {9, 10}) {
        panel->selectAd(ad);
        panel->open();
        // The detail view for either ad stays under 4000 points high, however large the texts are.
        EXPECT_LT(panel->detailView()->frame().height(), 4000) << ad;
        panel->close();
    }
    const auto* record = history->adNumbered(9);
    EXPECT_EQ(record->first(Kind::Request)->field("url")->asString().size(), AdwickInspectorEvent::maximumTextSize)
        << "the stream itself bounds every text";
}

TEST_F(AdwickInspectorPanelTest, ResponsesAreIndentedJSON)
{
    Value value = Value::dictionary({{"a", Value::array({1, "x\"y"})}, {"b", Value::dictionary({})}, {"c", true}});
    // The output uses two spaces per level and one element per line, escapes quotes and writes an
    // empty dictionary as {}.
    EXPECT_EQ(AdwickInspectorDetailView::indentedJSON(value), "{\n  \"a\": [\n    1,\n    \"x\\\"y\"\n  ],\n  \"b\": {},\n  \"c\": true\n}");
    std::vector<Value> many(500, Value(1));
    // With a limit of 10, the 500-element array is cut so that exactly 10 line breaks remain.
    std::string cut = AdwickInspectorDetailView::indentedJSON(Value::array(many), 10);
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 10);
}

// The panel only looks: opening it over a running banner and closing it
// again changes no ad, no state and sends no request.
TEST_F(AdwickInspectorPanelTest, OpeningAndClosingChangesNoAdStateAndNoRequest)
{
    // A real banner is served from the sandbox catalog, drawn and settled. Its ad, state, request
    // count, event count and windows are noted before the panel is used.
    testing_support::SandboxScope sandbox;
    auto host = std::make_shared<TestHost>();
    auto window = Window::create(Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    ASSERT_TRUE(sandbox.server().catalog().serveNext("06-store-banner"));
    auto banner = AdwickView::requestAdWithDelegate(host);
    banner->setFrame(Rect(0, 432, 320, 48));
    window->addSubview(banner);
    ASSERT_TRUE(waitFor([&] { return host->received == 1; }));
    Compositor(2).renderScreen();
    settle();
    auto controller = controllerOf(banner);
    auto ad = controller->currentlyDisplayedAd();
    const int state = ad->state();
    const size_t requests = sandbox.server().requestLog().entries().size();
    const size_t events = history->adNumbered(ad->inspectorNumber())->events.size();
    auto windows = Application::shared().windows();
    auto key = Application::shared().keyWindow();

    // Two rounds of opening, drawing, running the loop for a second and closing, so that a second
    // opening is checked too.
    for (int round = 0; round < 2; ++round) {
        panel->open();
        EXPECT_EQ(panel->selectedAd(), ad->inspectorNumber());
        Compositor(2).renderScreen();
        RunLoop::main().runFor(1.0);
        settle();
        panel->close();
        Compositor(2).renderScreen();
        settle();
    }
    EXPECT_EQ(controller->currentlyDisplayedAd(), ad);
    EXPECT_EQ(ad->state(), state);
    // No new ad load is under way after the panel has closed.
    EXPECT_FALSE(controller->loadingAd());
    EXPECT_EQ(sandbox.server().requestLog().entries().size(), requests);
    EXPECT_EQ(history->adNumbered(ad->inspectorNumber())->events.size(), events);
    EXPECT_EQ(Application::shared().windows(), windows);
    EXPECT_EQ(Application::shared().keyWindow(), key);
}

// Against the sandbox the picker lists the catalog and chooses the next ad.
TEST_F(AdwickInspectorPanelTest, ThePickerChoosesTheSandboxesNextAd)
{
    testing_support::SandboxScope sandbox;
    // Listens for inspector events to check that picking a catalog entry records none.
    auto events = InspectorEvents::listen();
    panel->open();
    panel->showCatalog();
    ASSERT_TRUE(waitFor([&] { return panel->isShowingCatalog(); }));
    EXPECT_EQ(panel->catalog().size(), sandbox.server().catalog().ads().size());
    auto table = std::make_shared<TableView>();
    // The list has one more row than the catalog, so catalog entry 6 is shown on row 7.
    ASSERT_EQ(panel->numberOfRowsInSection(*table, 0), int(panel->catalog().size()) + 1);
    const auto& wanted = panel->catalog()[6];
    EXPECT_EQ(wanted, "07-url-banner");
    panel->didSelectRowAtIndexPath(*table, IndexPath {0, 7});
    ASSERT_TRUE(waitFor([&] { return !panel->isShowingCatalog(); }));
    EXPECT_EQ(sandbox.server().catalog().pendingName(), "07-url-banner");
    EXPECT_NE(panel->statusText().find("07-url-banner"), std::string::npos);
    EXPECT_TRUE(events->events.empty()) << "the picker's requests are no ad's";
    // Choosing an entry only sets the sandbox's pending name, and no request reaches the sandbox
    // server.
    EXPECT_TRUE(sandbox.server().requestLog().entries().empty());
}

}  // namespace
