/*
 * Tests the search ad's view against a recording delegate. Responses are built by hand, with an
 * optional placeholder. A tap calls the delegate's displaySearchWithAd instead of sending a click,
 * and the recorder keeps what was asked. The checks cover the pure compose layout, the banner
 * image against its reference, the absence of an action icon, and the view pixels firing on the
 * first drawing even before the ad is ready.
 */
#include "AdViewTestSupport.h"

#include "ads/core/AdwickAdDelegate.h"
#include "ads/views/AdwickSearchAdView.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/controls/ImageView.h"

#include <optional>
#include <vector>

using namespace platform;
using namespace testing_ads;

namespace {

Value searchAdResponse(std::optional<std::string> placeholder)
{
    // Key "22" is what comes back to the delegate as webpageURL, and key "21" carries the
    // placeholder when one is given.
    std::vector<std::pair<std::string, Value>> entries = {{"text", Value("Search the Demo Web")}, {"6", Value("url")}, {"20", Value(1)},
        {"banner", Value("http://static.adwick.test/static/iphone/ads/search.png")},
        {"suggestion_url", Value("http://clicks.adwick.test/suggest?ad=views-search")},
        {"22", Value("http://www.demo.test/search-help.html")}, {"jsonp_url", Value("http://clicks.adwick.test/click/views-search")}};
    if (placeholder)
        entries.emplace_back("21", Value(*placeholder));
    return Value::dictionary(std::move(entries));
}

std::shared_ptr<AdwickAd> loadedSearchAd(std::optional<std::string> placeholder = "Search the Demo Web")
{
    return AdwickAd::createLoaded(searchAdResponse(std::move(placeholder)), sandboxImage("ads/search.png"), sandboxImage("img/url.png"));
}

// Stands in for the controller: records what the view asks of it.
struct SearchRecorder : AdwickAdDelegate {
    struct Opened {
        std::optional<std::string> placeholder;
        std::optional<std::string> webpageURL;
    };
    // One entry for each time the view asked for the search page.
    std::vector<Opened> opened;
    int clicks = 0;

    Size adSize() override { return {320, 48}; }
    void adDidLoad(AdwickAd&) override {}
    void adDidFailToLoad(AdwickAd&) override {}
    // Success and failure are both counted, so any click report attempt shows up as a nonzero
    // count.
    void clickDidSucceed(AdwickAd&, const std::optional<Value>&) override { ++clicks; }
    void clickDidFail(AdwickAd&) override { ++clicks; }
    bool displaySearchWithAd(AdwickAd&, const std::optional<std::string>& placeholder, const std::optional<std::string>& webpageURL) override
    {
        opened.push_back({placeholder, webpageURL});
        return true;
    }
};

class AdwickSearchAdViewTest : public AdViewTest {
protected:
    std::shared_ptr<AdwickSearchAdView> showSearchAd(std::shared_ptr<AdwickAd> ad)
    {
        // The delegate is set before the ad reaches the view, so the first tap already finds the
        // recorder.
        ad->setAdDelegate(recorder);
        auto view = AdwickSearchAdView::create(banner->bounds());
        view->setAd(std::move(ad));
        banner->addSubview(view);
        return view;
    }
    std::shared_ptr<Image> render(float scale) { return Compositor::snapshot(*banner, scale, Clock::shared().now()); }

    std::shared_ptr<SearchRecorder> recorder = std::make_shared<SearchRecorder>();
};

}  // namespace

TEST(AdwickSearchAdViewLayoutTest, CompositionRectangles)
{
    struct Case {
        const char* name;
        std::optional<Size> icon;
        Size label;
        Rect labelRect;
        std::optional<Rect> tile;
        Rect bar;
    } cases[] = {
        {"36-point icon, two-line label", Size(36, 36), Size(30, 22), Rect(286, 13, 30, 48.4f), Rect(6, 5.5f, 37, 37), Rect(43, 0, 243, 48)},
        // A long label wraps at 40 points; the bar gives way.
        {"widest label", Size(36, 36), Size(40, 44), Rect(276, 2, 40, 96.8f), Rect(6, 5.5f, 37, 37), Rect(43, 0, 233, 48)},
        {"small odd icon", Size(20, 25), Size(30, 11), Rect(286, 18.5f, 30, 24.2f), Rect(6, 11, 21, 26), Rect(27, 0, 259, 48)},
        {"no icon", std::nullopt, Size(30, 22), Rect(286, 13, 30, 48.4f), std::nullopt, Rect(0, 0, 286, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // compose is pure geometry and needs no view or ad.
        auto composition = AdwickSearchAdView::compose(Size(320, 48), c.icon, c.label);
        EXPECT_EQ(composition.label, c.labelRect);
        EXPECT_EQ(composition.tile, c.tile);
        EXPECT_EQ(composition.searchBar, c.bar);
        // The bar fills the gap between the tile and the label exactly.
        EXPECT_FLOAT_EQ(composition.searchBar.maxX() + AdwickSearchAdView::labelInset + c.label.width, 320);
    }
}

TEST_F(AdwickSearchAdViewTest, BannerMatchesReference)
{
    auto view = showSearchAd(loadedSearchAd());
    ASSERT_TRUE(view->searchAdImage());
    EXPECT_EQ(view->searchAdImage()->frame(), Rect(0, 0, 320, 48));
    auto image = render(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing_support::matchesReference(*image, "tests/ads/reference", "search-banner-2x", 12));
}

TEST_F(AdwickSearchAdViewTest, HasNoActionIconAndNothingPulses)
{
    auto view = showSearchAd(loadedSearchAd());
    EXPECT_FALSE(view->clickAnimationView());
    // The banner is drawn by the view itself, with no icon subview to pulse.
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(AdwickSearchAdViewTest, ATapOpensTheSearchPageEveryTimeAndReportsNoClick)
{
    struct Case {
        std::optional<std::string> placeholder;
        std::string expected;
    } cases[] = {
        {std::string("Type a word"), "Type a word"},
        // Without its own placeholder the ad's text stands in.
        {std::nullopt, "Search the Demo Web"},
    };
    for (const auto& c : cases) {
        recorder->opened.clear();
        auto view = showSearchAd(loadedSearchAd(c.placeholder));
        render(1);
        // Two taps give two openings, each with a begin and an end touch, which makes the four
        // stored touches.
        tap(160, 24);
        tap(100, 30);
        ASSERT_EQ(recorder->opened.size(), 2u);
        EXPECT_EQ(recorder->opened[0].placeholder, c.expected);
        // The second opening carries the help page from key "22".
        EXPECT_EQ(recorder->opened[1].webpageURL, std::optional<std::string>("http://www.demo.test/search-help.html"));
        // The touches are kept, never sent; the view stays as it was.
        ASSERT_TRUE(view->storedTouches());
        EXPECT_EQ(view->storedTouches()->size(), 4u);
        EXPECT_TRUE(view->isUserInteractionEnabled());
        // Any click report would be asynchronous, so the clock is advanced before checking that
        // none came.
        advance(2);
        EXPECT_EQ(recorder->clicks, 0);
        EXPECT_EQ(view->ad()->state(), AdwickAd::Loaded);
        view->removeFromSuperview();
    }
}

TEST_F(AdwickSearchAdViewTest, EveryDrawingAsksForThePixelsEvenBeforeReadiness)
{
    // No icon has come: the ad is not ready, and still counts as seen once drawn.
    auto ad = AdwickAd::createLoaded(searchAdResponse(std::nullopt), nullptr, nullptr);
    ASSERT_FALSE(ad->readyForDisplay());
    auto view = showSearchAd(ad);
    EXPECT_FALSE(ad->accountingPixelLoaded());
    EXPECT_FALSE(view->dateOfFirstRender());
    // A single drawing sets both the pixel flag and the first-render date.
    render(1);
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_TRUE(view->dateOfFirstRender());
}
