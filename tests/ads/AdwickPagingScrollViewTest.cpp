/*
 * Tests the flex ad's paging view. Each test builds a container from JSON with one paging view
 * over the whole banner, whose pages each hold a tagged plain view. It then drives the view with
 * drags, swipes and taps on the shared clock. The checks cover content offsets, the page control's
 * visibility, fading and scale, the scroll records the view keeps, and the interaction data the
 * container gathers for a click. Scroll records start with the page number followed by the time in
 * seconds.
 */
#include "FlexAdTestSupport.h"

#include "ads/views/AdwickPagingScrollView.h"
#include "ads/views/AdwickPlainView.h"
#include "ads/views/AdwickTouchForwardingView.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/ScrollView.h"

using namespace platform;
using namespace testing_ads;

namespace {

class AdwickPagingScrollViewTest : public FlexAdViewTest {
protected:
    // A paging view over the whole banner with `pages` pages, each holding a
    // tagged plain view; shown and drawn at clock time 0.
    std::shared_ptr<AdwickPagingScrollView> showPages(int pages, int initialPage = 0)
    {
        // Builds one page entry per index, with a comma before every entry but the first; each
        // page's plain view is tagged page0, page1 and so on.
        std::string list;
        for (int i = 0; i < pages; ++i)
            list += std::string(i ? "," : "") + R"({"v": [{"t": "P", "f": [40, 8, 100, 30], "ut": "page)"
                + std::to_string(i) + R"("}]})";
        // "ip" picks the initial page, and the paging view is the container's first subview.
        container = showFlexAd(R"({"v": [{"t": "p", "f": [0, 0, 320, 48], "ip": )" + std::to_string(initialPage)
                               + R"(, "p": [)" + list + "]}]}");
        render();
        return std::dynamic_pointer_cast<AdwickPagingScrollView>(container->subviews()[0]);
    }
    // A finger moving across the banner in `steps` moves `interval` apart.
    void drag(float fromX, float toX, int steps, double interval)
    {
        touch(TouchPhase::Began, fromX, 24);

        // Moves are spread evenly, so the last one lands exactly on toX; the finger is left down.
        for (int i = 1; i <= steps; ++i) {
            advance(interval);
            touch(TouchPhase::Moved, fromX + (toX - fromX) * float(i) / float(steps), 24);
        }
    }
    void lift(float x)
    {
        touch(TouchPhase::Ended, x, 24);
        // Gives the view 1.5 s of clock after the lift to settle on a page.
        advance(1.5);
    }
    void swipe(float fromX, float toX)
    {
        // Five moves 16 ms apart: a quick 80 ms swipe.
        drag(fromX, toX, 5, 0.016);
        lift(toX);
    }

    std::shared_ptr<AdwickFlexAdContainerView> container;
};

TEST_F(AdwickPagingScrollViewTest, OnePageHasNoIndicatorAndNeverRecords)
{
    auto pages = showPages(1);
    EXPECT_TRUE(pages->pageControl()->isHidden());
    swipe(250, 100);
    swipe(100, 250);
    EXPECT_TRUE(pages->storedScrolls().empty());
    EXPECT_EQ(pages->userInteractionHistory(), Value::array({}));
}

TEST_F(AdwickPagingScrollViewTest, SwipeThereAndBackRecordsBothPages)
{
    auto pages = showPages(3);
    EXPECT_FALSE(pages->pageControl()->isHidden());
    // The scroll tag exists as an empty array before any scroll.
    EXPECT_EQ(*container->clickData().find("interactions")->find("scroll"), Value::array({}))
        << "the tag is there before any scroll";
    advance(1);
    swipe(250, 100);
    // Moving 150 points left passes half of the 320-point page and lands on page 1.
    EXPECT_EQ(pages->scrollView()->contentOffset(), Point(320, 0));
    swipe(100, 250);
    EXPECT_EQ(pages->scrollView()->contentOffset(), Point(0, 0));
    ASSERT_EQ(pages->storedScrolls().size(), 2u);
    // "1,1." means page 1, reached about 1 s after drawing.
    EXPECT_EQ(pages->storedScrolls()[0].substr(0, 4), "1,1.");
    // "0,2." means back to page 0 at 2-something seconds, after the first swipe's 1.5 s settle.
    EXPECT_EQ(pages->storedScrolls()[1].substr(0, 4), "0,2.");
    EXPECT_EQ(pages->pageControl()->currentPage(), 0);

    // A drag that comes back short of half a page adds nothing.
    drag(200, 100, 10, 0.05);
    drag(100, 200, 10, 0.05);
    advance(0.5);
    lift(200);
    EXPECT_EQ(pages->storedScrolls().size(), 2u);
}

TEST_F(AdwickPagingScrollViewTest, SlowDragRecordsEachCrossingOfHalfAWidth)
{
    auto pages = showPages(2);
    advance(1);
    // 200 points, more than half of 320, so the view is on page 1.
    drag(300, 100, 20, 0.05);  // past half: page 1
    // Back 150 leaves a net 50 points, under 160, so the view is on page 0.
    drag(100, 250, 15, 0.05);  // back before half: page 0
    // The same 150 leftwards makes the net 200 again, so page 1 is recorded a second time.
    drag(250, 100, 15, 0.05);  // and over again: page 1
    advance(0.5);
    lift(100);
    ASSERT_EQ(pages->storedScrolls().size(), 3u);
    EXPECT_EQ(pages->storedScrolls()[0][0], '1');
    EXPECT_EQ(pages->storedScrolls()[1][0], '0');
    EXPECT_EQ(pages->storedScrolls()[2][0], '1');
    EXPECT_EQ(pages->scrollView()->contentOffset(), Point(320, 0));
}

TEST_F(AdwickPagingScrollViewTest, InitialPageTwoOfThreeIsShownFirstWithoutARecord)
{
    auto pages = showPages(3, 2);
    // Page 2 starts two widths in: 2 × 320 = 640.
    EXPECT_EQ(pages->scrollView()->contentOffset(), Point(640, 0));
    EXPECT_EQ(pages->pageControl()->currentPage(), 2);
    EXPECT_TRUE(pages->storedScrolls().empty());
    // The third page's content lies two widths to the right.
    EXPECT_EQ(pages->touchForwardingView()->subviews()[2]->frame().origin.x, 680.0f);
}

TEST_F(AdwickPagingScrollViewTest, IndicatorBrightensOnAppearingAndWhileDraggingThenFades)
{
    auto pages = showPages(2);
    auto& indicator = *pages->pageControl();
    // The indicator is fully opaque when it first appears and fades to the idle alpha within 1.1
    // s.
    EXPECT_FLOAT_EQ(indicator.layer().presentation().opacity, 1.0f);
    advance(1.1);
    EXPECT_FLOAT_EQ(indicator.layer().presentation().opacity, AdwickPagingScrollView::idlePageControlAlpha);
    drag(200, 150, 5, 0.05);
    EXPECT_FLOAT_EQ(indicator.alpha(), 1.0f);
    touch(TouchPhase::Ended, 150, 24);
    advance(2.5);
    EXPECT_FLOAT_EQ(indicator.layer().presentation().opacity, AdwickPagingScrollView::idlePageControlAlpha);
    // Once idle, the indicator is also shrunk to 0.7 and takes no touches.
    EXPECT_EQ(indicator.transform(), AffineTransform::makeScale(0.7f, 0.7f));
    EXPECT_FALSE(indicator.isUserInteractionEnabled());
}

TEST_F(AdwickPagingScrollViewTest, TapOnAPageIsATapOnTheAd)
{
    auto pages = showPages(2);
    advance(1);
    tap(60, 20);  // on the first page's plain view
    advance(0.5);
    tap(250, 20);  // on the page itself: the forwarding view
    advance(0.1);
    // Both taps count: each reaches page0 and the container with a begin and an end, hence two
    // touches apiece.
    EXPECT_TRUE(clicked(*container));
    Value data = container->clickData();
    const Value& interactions = *data.find("interactions");
    EXPECT_EQ(interactions.find("page0")->find("touches")->size(), 2u);
    EXPECT_EQ(interactions.find("container")->find("touches")->size(), 2u);
    EXPECT_EQ(interactions.find("scroll")->size(), 0u);
}

}  // namespace
