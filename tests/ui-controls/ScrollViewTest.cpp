/*
 * Tests a paging scroll view with finger drags and timed clock advances. It checks the order of
 * delegate callbacks, where each gesture settles, and how touches reach a button inside the
 * content. It also checks the scroll physics' paging and deceleration functions directly. The
 * fixture gives a 320-point-wide view over three pages (960 points) and a recorder delegate, which
 * turns each scroll into a page number and logs only changes.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollPhysics.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/ScrollViewDelegate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

// Records the callbacks in order; a page change is worked out from the
// offset the way a paging view does it (the page that fills at least half of
// the visible width) and noted with whether the view was decelerating.
class Recorder : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView& view) override
    {
        ++scrolls;
        float w = view.bounds().width();
        // Page is floor((x - w/2) / w) + 1. With w at 320, offset 159 gives floor(-1/320) + 1 = 0,
        // and offset 160 gives floor(0) + 1 = 1, so a page counts once half of it is visible.
        int page = int(std::floor((view.contentOffset().x - 0.5f * w) / w)) + 1;
        if (page != currentPage) {
            currentPage = page;
            // Anything not decelerating is logged as "dragging", including changes made by an
            // animated offset.
            events.push_back("page " + std::to_string(page) + (view.isDecelerating() ? " coasting" : " dragging"));
        }
    }
    // The "?" variants appear only if the view's flags disagree with the callback being made.
    void scrollViewWillBeginDragging(ScrollView& view) override { events.push_back(view.isDragging() ? "begin drag" : "begin drag?"); }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        events.push_back(willDecelerate ? "end drag, will decelerate" : "end drag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("begin decelerating"); }
    void scrollViewDidEndDecelerating(ScrollView& view) override
    {
        events.push_back(view.isDecelerating() ? "end decelerating?" : "end decelerating");
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("end animation"); }

    std::vector<std::string> events;
    int scrolls = 0;
    // Starts at 0 to match the initial offset, so nothing is logged until the page actually
    // changes.
    int currentPage = 0;
};

class ScrollViewTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        scrollView = ScrollView::create({0, 100, 320, 200});
        scrollView->setContentSize({960, 200});
        scrollView->setPagingEnabled(true);
        scrollView->setDelegate(recorder);
        window->addSubview(scrollView);
    }

    // Works like the fixture's drag but never touches down or lifts, so several legs can be
    // chained within one held touch.
    void moveFinger(Point from, Point to, int steps, double interval)
    {
        for (int i = 1; i <= steps; ++i) {
            advance(interval);
            float t = float(i) / float(steps);
            touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }

    std::shared_ptr<ScrollView> scrollView;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ScrollViewTest, SwipeSettlesOnTheNextPageAndReportsEachStepInOrder)
{
    // Five moves 16 ms apart over 100 points leave enough velocity that release starts
    // deceleration.
    drag({250, 200}, {150, 200}, 5, 0.016);
    EXPECT_FALSE(scrollView->isDragging());
    EXPECT_TRUE(scrollView->isDecelerating());
    advance(1.0);
    // Settles on page 1 at offset 320, although the finger moved only 100 points.
    EXPECT_EQ(scrollView->contentOffset(), Point(320, 0));
    EXPECT_FALSE(scrollView->isDecelerating());

    // A swipe back the other way returns to the first page.
    drag({150, 200}, {250, 200}, 5, 0.016);
    advance(1.0);
    EXPECT_EQ(scrollView->contentOffset(), Point(0, 0));
    std::vector<std::string> expected {
        "begin drag", "end drag, will decelerate", "begin decelerating", "page 1 coasting", "end decelerating",
        "begin drag", "end drag, will decelerate", "begin decelerating", "page 0 coasting", "end decelerating",
    };
    EXPECT_EQ(recorder->events, expected);
}

TEST_F(ScrollViewTest, SlowDragBackAndForthReportsEachCrossingOfHalfAPage)
{
    // The finger goes from x 300 to 100, back to 250, then to 100 again. That puts the offset at
    // 200, then 50, then 200, crossing the 160 midpoint three times.
    touchDown({300, 200});
    moveFinger({300, 200}, {100, 200}, 20, 0.05);
    moveFinger({100, 200}, {250, 200}, 15, 0.05);
    moveFinger({250, 200}, {100, 200}, 15, 0.05);
    advance(0.5);  // the finger rests before it lifts: no flick
    touchUp({100, 200});
    advance(1.0);
    std::vector<std::string> expected {
        "begin drag", "page 1 dragging", "page 0 dragging", "page 1 dragging", "end drag, will decelerate",
        "begin decelerating", "end decelerating",
    };
    EXPECT_EQ(recorder->events, expected);
    // The drag ends at offset 200, past half of page 1, so the view settles at 320.
    EXPECT_EQ(scrollView->contentOffset(), Point(320, 0));
}

TEST_F(ScrollViewTest, DragThatReturnsShortOfHalfAPageChangesNothing)
{
    touchDown({200, 200});
    // The offset reaches 110 and returns to 10 without passing 160, so no page event occurs and
    // the view settles back at 0.
    moveFinger({200, 200}, {90, 200}, 10, 0.05);
    moveFinger({90, 200}, {190, 200}, 10, 0.05);
    advance(0.5);
    touchUp({190, 200});
    advance(1.0);
    std::vector<std::string> expected {"begin drag", "end drag, will decelerate", "begin decelerating", "end decelerating"};
    EXPECT_EQ(recorder->events, expected);
    EXPECT_EQ(scrollView->contentOffset(), Point(0, 0));
}

TEST_F(ScrollViewTest, PagingStopsAtTheEdgesAndNeverSkipsAPage)
{
    // A violent flick moves one page only.
    drag({300, 200}, {20, 200}, 2, 0.01);
    advance(1.0);
    EXPECT_EQ(scrollView->contentOffset(), Point(320, 0));
    // Dragging left of the first page rubber-bands and springs back.
    scrollView->setContentOffset({0, 0});
    // With lift off the finger stays down, so the offset can be checked mid-drag.
    drag({50, 200}, {250, 200}, 10, 0.05, false);
    // Dragging 200 points past the left edge moves the offset by less than 200.
    EXPECT_LT(scrollView->contentOffset().x, 0);
    EXPECT_GT(scrollView->contentOffset().x, -200);
    advance(0.5);
    touchUp({250, 200});
    advance(1.0);
    EXPECT_EQ(scrollView->contentOffset(), Point(0, 0));
}

TEST_F(ScrollViewTest, AnimatedOffsetReportsTheEndOfTheAnimationOnce)
{
    scrollView->setContentOffset({640, 0}, true);
    // The animated call leaves the offset unchanged until the clock advances.
    EXPECT_EQ(scrollView->contentOffset(), Point(0, 0));
    advance(0.15);
    float midway = scrollView->contentOffset().x;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 640);
    advance(0.5);
    EXPECT_EQ(scrollView->contentOffset(), Point(640, 0));
    // Both page changes come from the animation, and the end-of-animation callback appears once.
    std::vector<std::string> expected {"page 1 dragging", "page 2 dragging", "end animation"};
    EXPECT_EQ(recorder->events, expected);

    recorder->events.clear();
    // A non-animated set logs one page event and no end-of-animation callback.
    scrollView->setContentOffset({320, 0});
    advance(0.5);
    EXPECT_EQ(recorder->events, std::vector<std::string> {"page 1 dragging"});
}

TEST_F(ScrollViewTest, FreeScrollingCoastsToRestWithinTheContent)
{
    scrollView->setPagingEnabled(false);
    // Content 2000 tall in a view 200 tall gives a largest offset of 1800, the bound checked
    // below.
    scrollView->setContentSize({320, 2000});
    drag({160, 280}, {160, 180}, 5, 0.016);
    EXPECT_TRUE(scrollView->isDecelerating());
    float released = scrollView->contentOffset().y;
    advance(4.0);
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_GT(scrollView->contentOffset().y, released + 100);
    EXPECT_LE(scrollView->contentOffset().y, 1800);
    EXPECT_EQ(recorder->events.back(), "end decelerating");

    // A finger that lands on the coasting content stops it where it is.
    drag({160, 280}, {160, 130}, 5, 0.016);
    advance(0.1);
    float caught = scrollView->contentOffset().y;
    // A new touch during coasting stops the motion, and the offset stays where it was caught for
    // the following second.
    touchDown({160, 200});
    advance(1.0);
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_EQ(scrollView->contentOffset().y, caught);
    touchUp({160, 200});
}

TEST_F(ScrollViewTest, IndicatorShowsWhileScrollingAndScrollToTopObeysItsFlag)
{
    scrollView->setPagingEnabled(false);
    scrollView->setContentSize({320, 1000});
    scrollView->setContentOffset({0, 400});
    // Takes the largest presentation opacity among the subviews, which shows whether any indicator
    // is visible.
    auto indicatorAlpha = [&] {
        float alpha = 0;
        for (auto& subview : scrollView->subviews())
            alpha = std::max(alpha, subview->layer().presentation().opacity);
        return alpha;
    };
    EXPECT_EQ(indicatorAlpha(), 0);
    scrollView->setScrollsToTop(false);
    // With the flag off, scrollToTop leaves the offset at 400 even after a second.
    scrollView->scrollToTop();
    advance(1);
    EXPECT_EQ(scrollView->contentOffset().y, 400);
    scrollView->setScrollsToTop(true);
    scrollView->scrollToTop();
    advance(0.1);
    // Mid-animation the indicator is fully shown; once the animation ends it is back at 0.
    EXPECT_EQ(indicatorAlpha(), 1);
    advance(1);
    EXPECT_EQ(scrollView->contentOffset().y, 0);
    EXPECT_EQ(indicatorAlpha(), 0);
    EXPECT_EQ(recorder->events.back(), "end animation");
}

class ContentTouchTest : public ScrollViewTest {
protected:
    void SetUp() override
    {
        ScrollViewTest::SetUp();
        button = Button::create(Button::Type::RoundedRect, {100, 50, 120, 40});
        button->addTarget(ControlEvent::TouchDown, [this](Control&) { events.push_back("down"); });
        button->addTarget(ControlEvent::TouchUpInside, [this](Control&) { events.push_back("up inside"); });
        button->addTarget(ControlEvent::TouchCancel, [this](Control&) { events.push_back("cancel"); });
        scrollView->addSubview(button);
    }

    // The button's centre (160, 70) in content coordinates, shifted by the scroll view's origin at
    // y 100.
    Point buttonCenter() const { return {160, 170}; }

    std::shared_ptr<Button> button;
    std::vector<std::string> events;
};

TEST_F(ContentTouchTest, QuickTapReachesTheContentOnRelease)
{
    touchDown(buttonCenter());
    // The scroll view holds back the touch-down while it waits to see whether a drag follows.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(button->isHighlighted());
    touchUp(buttonCenter());
    // A release before the delay delivers the held-back down and the up together.
    EXPECT_EQ(events, (std::vector<std::string> {"down", "up inside"}));
}

TEST_F(ContentTouchTest, HeldTouchReachesTheContentAndADragCancelsIt)
{
    touchDown(buttonCenter());
    // Waiting past the content-touch delay delivers the touch-down while the finger is still down.
    advance(ScrollPhysics::ContentTouchDelay + 0.01);
    EXPECT_EQ(events, std::vector<std::string> {"down"});
    EXPECT_TRUE(button->isHighlighted());
    // Moving 100 points left starts a scroll, which cancels the button's touch.
    moveFinger(buttonCenter(), {60, 170}, 5, 0.02);
    touchUp({60, 170});
    EXPECT_EQ(events, (std::vector<std::string> {"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(recorder->events.front(), "begin drag");
}

TEST_F(ContentTouchTest, UndelayedContentThatCannotBeCancelledKeepsTheTouch)
{
    // With both settings off, the button gets the touch-down at once and keeps it through a
    // 10-point move, and the view never scrolls.
    scrollView->setDelaysContentTouches(false);
    scrollView->setCanCancelContentTouches(false);
    touchDown(buttonCenter());
    EXPECT_EQ(events, std::vector<std::string> {"down"});
    moveFinger(buttonCenter(), {150, 170}, 3, 0.02);
    touchUp({150, 170});
    EXPECT_EQ(events, (std::vector<std::string> {"down", "up inside"}));
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(scrollView->contentOffset(), Point(0, 0));
}

TEST(ScrollPhysicsTest, TargetPage)
{
    struct Case {
        float offset, velocity;
        int startPage, pageCount, expected;
    };
    // The page width is 320, so half a page is 160: offset 100 goes back and 170 goes on.
    const Case cases[] = {
        {100, 0, 0, 3, 0},      // short of half a page: back
        {170, 0, 0, 3, 1},      // past half: on
        {100, 400, 0, 3, 1},    // a flick goes on even short of half
        {250, -400, 0, 3, 0},   // and back
        {700, 5000, 0, 3, 1},   // never more than one page from the start
        {640, 400, 2, 3, 2},    // never past the last page
        {-50, -400, 0, 3, 0},   // nor before the first
        {0, 0, 0, 0, 0},        // no pages at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollPhysics::targetPage(c.offset, c.velocity, 320, c.startPage, c.pageCount), c.expected)
            << "offset " << c.offset << " velocity " << c.velocity;
    }
}

TEST(ScrollPhysicsTest, MotionsLandExactlyOnTheirTarget)
{
    // Starts at y 100 with a velocity of 1500 points per second in content 2000 tall.
    auto coast = ScrollPhysics::deceleration({0, 100}, {0, 1500}, {320, 2000}, {320, 200});
    EXPECT_FALSE(coast.isEmpty());
    // The coast distance is velocity times the time constant.
    EXPECT_NEAR(coast.to.y, 100 + 1500 * ScrollPhysics::DecelerationTimeConstant, 0.01);
    EXPECT_EQ(ScrollPhysics::position(coast, coast.duration), coast.to);
    // Half way through the time most of the way is covered: the motion slows down.
    EXPECT_GT(ScrollPhysics::position(coast, coast.duration / 2).y - 100, 0.75f * (coast.to.y - 100));

    auto clamped = ScrollPhysics::deceleration({0, 1750}, {0, 3000}, {320, 2000}, {320, 200});
    // 1750 plus a fast coast is clamped to 1800, the content height minus the view height.
    EXPECT_EQ(clamped.to.y, 1800);
    auto back = ScrollPhysics::deceleration({0, -40}, {0, 0}, {320, 2000}, {320, 200});
    // Starting 40 points above the top with no velocity returns to 0.
    EXPECT_EQ(back.to.y, 0);
    // A velocity of 5 points per second produces no motion at all.
    EXPECT_TRUE(ScrollPhysics::deceleration({0, 300}, {0, 5}, {320, 2000}, {320, 200}).isEmpty());
    // Even 1000 points of overscroll displace the content by less than the 200-point dimension.
    EXPECT_LT(std::fabs(ScrollPhysics::rubberBand(-1000, 200)), 200);
}

}  // namespace
