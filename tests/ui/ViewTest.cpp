/*
 * Checks view geometry, subview order and reparenting, hierarchy notifications, tag search,
 * autoresizing, coordinate conversion and the drawing cache on small hand-built trees.
 * WatchingView logs the overrides the view system calls, so tests compare exact sequences.
 * expectNear compares points within 1e-3 because quarter-turn rotations leave rounding in the last
 * places.
 */
#include "UITestSupport.h"

#include "platform/gfx/Image.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <numbers>

using namespace platform;
using namespace testing_ui;

namespace {

class ViewTest : public UITest {};

// Remembers the hierarchy notifications a view receives.
class WatchingView : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void willMoveToSuperview(View* s) override { log.push_back(s ? "willMoveToSuperview" : "willMoveToSuperview(null)"); }
    void didMoveToSuperview() override { log.push_back("didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override { log.push_back(w ? "willMoveToWindow" : "willMoveToWindow(null)"); }
    void didMoveToWindow() override { log.push_back("didMoveToWindow"); }
    void layoutSubviews() override { log.push_back("layoutSubviews"); }
};

void expectNear(Point a, Point b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

}  // namespace

TEST_F(ViewTest, FrameBoundsAndCenterStayConsistent)
{
    auto view = View::create({10, 20, 100, 50});
    EXPECT_EQ(view->frame(), Rect(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
    // Centre is origin plus half the size: (10 + 50, 20 + 25).
    EXPECT_EQ(view->center(), Point(60, 45));
    view->setCenter({0, 0});
    EXPECT_EQ(view->frame(), Rect(-50, -25, 100, 50));
    view->setBounds({5, 5, 20, 10});
    // Bounds origin does not move the frame; the new size 20 by 10 sits around centre (0, 0),
    // giving (-10, -5).
    EXPECT_EQ(view->frame(), Rect(-10, -5, 20, 10)) << "bounds size changes around the centre";
    view->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(view->frame(), Rect(-20, -10, 40, 20));
    EXPECT_EQ(view->bounds().size, Size(20, 10));
    view->setFrame({0, 0, NAN, 4});
    EXPECT_EQ(view->bounds().size, Size(20, 10)) << "a non-finite frame is ignored";
}

TEST_F(ViewTest, SubviewOrderOperations)
{
    auto parent = View::create();
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    using List = std::vector<std::shared_ptr<View>>;
    parent->addSubview(a);
    parent->addSubview(b);
    // Index 0 is the back: bringSubviewToFront below moves a view to the end of the list.
    parent->insertSubview(c, 0);
    EXPECT_EQ(parent->subviews(), (List {c, a, b}));
    parent->insertSubviewAbove(d, c);
    EXPECT_EQ(parent->subviews(), (List {c, d, a, b}));
    // A view already present is taken out first, then placed: from {c, d, a, b}, b leaves and goes
    // before d.
    parent->insertSubviewBelow(b, d);
    EXPECT_EQ(parent->subviews(), (List {c, b, d, a}));
    parent->bringSubviewToFront(c);
    EXPECT_EQ(parent->subviews(), (List {b, d, a, c}));
    parent->sendSubviewToBack(a);
    EXPECT_EQ(parent->subviews(), (List {a, b, d, c}));
    parent->insertSubviewAbove(a, c);
    EXPECT_EQ(parent->subviews(), (List {b, d, c, a}));
    // An index past the end puts the view last: d leaves {b, d, c, a} and is appended.
    parent->insertSubview(d, 99);
    EXPECT_EQ(parent->subviews(), (List {b, c, a, d}));

    auto other = View::create();
    other->addSubview(a);
    EXPECT_EQ(parent->subviews(), (List {b, c, d})) << "adding elsewhere moves the view";
    EXPECT_EQ(a->superview(), other);
    d->removeFromSuperview();
    EXPECT_EQ(d->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (List {b, c}));

    // Cycles and self-adoption are refused.
    parent->addSubview(parent);
    b->addSubview(parent);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (List {b, c}));
}

TEST_F(ViewTest, WindowNotificationsAndViewWithTag)
{
    auto window = Window::create({0, 0, 320, 480});
    auto container = View::create();
    auto watched = std::make_shared<WatchingView>(Rect {});
    container->addSubview(watched);
    // container has no window, so only superview notifications come.
    EXPECT_EQ(watched->log, (std::vector<std::string> {"willMoveToSuperview", "didMoveToSuperview"}));
    watched->log.clear();
    window->addSubview(container);
    // watched's superview is unchanged; only its window changes, so only window notifications
    // come.
    EXPECT_EQ(watched->log, (std::vector<std::string> {"willMoveToWindow", "didMoveToWindow"}));
    EXPECT_EQ(watched->window(), window);
    watched->log.clear();
    container->removeFromSuperview();
    EXPECT_EQ(watched->log, (std::vector<std::string> {"willMoveToWindow(null)", "didMoveToWindow"}));
    EXPECT_EQ(watched->window(), nullptr);

    watched->setTag(7);
    auto deeper = View::create();
    deeper->setTag(7);
    watched->addSubview(deeper);
    // The receiver is checked before its subviews: watched, tag 7, is reached before its child
    // deeper with the same tag, and container, which never set a tag, matches 0 itself.
    EXPECT_EQ(container->viewWithTag(7), watched) << "depth first, the outer one first";
    EXPECT_EQ(container->viewWithTag(8), nullptr);
    EXPECT_EQ(container->viewWithTag(0), container);
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewSize)
{
    struct Case {
        unsigned mask;
        Rect expected;
    } cases[] = {
        {Autoresizing::None, {10, 10, 100, 40}},
        {Autoresizing::FlexibleWidth, {10, 10, 200, 40}},
        {Autoresizing::FlexibleLeftMargin, {110, 10, 100, 40}},
        {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin, {20, 10, 100, 40}},
        // The change is shared in proportion: top margin 10 and height 40 take 10 and 40 of 50.
        {Autoresizing::FlexibleHeight | Autoresizing::FlexibleTopMargin, {10, 20, 100, 80}},
        {Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight, {10, 10, 200, 90}},
    };
    // The parent grows by 100 wide and 50 high. Flexible parts share the growth in proportion to
    // their sizes: margins 10 and 90 take 10 and 90 of the 100, so x becomes 20; a lone flexible
    // part takes it all, as the left margin going from 10 to 110.
    for (const auto& c : cases) {
        auto parent = std::make_shared<WatchingView>(Rect {0, 0, 200, 100});
        auto child = View::create({10, 10, 100, 40});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Laying out and clearing the log first leaves only the layout the resize asks for.
        parent->layoutIfNeeded();
        parent->log.clear();
        parent->setFrame({0, 0, 300, 150});
        EXPECT_EQ(child->frame(), c.expected) << c.mask;
        parent->layoutIfNeeded();
        EXPECT_EQ(parent->log, std::vector<std::string> {"layoutSubviews"});
    }
    auto parent = View::create({0, 0, 200, 100});
    parent->setAutoresizesSubviews(false);
    auto child = View::create({10, 10, 100, 40});
    child->setAutoresizingMask(Autoresizing::FlexibleWidth);
    parent->addSubview(child);
    parent->setFrame({0, 0, 300, 100});
    EXPECT_EQ(child->frame().size.width, 100);
}

TEST_F(ViewTest, ConvertsBetweenNestedTransformedViewsAndWindows)
{
    auto window = Window::create({0, 0, 320, 480});
    auto outer = View::create({20, 40, 200, 200});
    // Bounds origin x 10 shifts outer's content 10 to the left in the window.
    outer->setBounds({10, 0, 200, 200});  // scrolled right by 10
    auto inner = View::create({50, 50, 100, 60});
    inner->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    window->addSubview(outer);
    outer->addSubview(inner);

    // Inner's centre sits at (100, 80) in outer's bounds, (110, 120) in the window.
    expectNear(inner->convertPointToView({50, 30}, outer.get()), {100, 80}, "centre to outer");
    expectNear(inner->convertPointToView({50, 30}, nullptr), {110, 120}, "centre to window");
    // A quarter turn clockwise: inner's +x runs along the window's +y.
    expectNear(inner->convertPointToView({60, 30}, nullptr), {110, 130}, "x axis turned");
    expectNear(inner->convertPointFromView({110, 130}, window.get()), {60, 30}, "back again");
    // The quarter turn swaps the 100 by 60 bounds to 60 by 100.
    Rect r = inner->convertRectToView(inner->bounds(), outer.get());
    EXPECT_NEAR(r.width(), 60, 1e-3);
    EXPECT_NEAR(r.height(), 100, 1e-3);

    // Between two windows that sit apart on the screen.
    auto lower = Window::create({0, 240, 320, 240});
    auto target = View::create({10, 10, 50, 50});
    lower->addSubview(target);
    // The centre is (110, 120) on the screen; lower sits 240 down, so (110, -120) in lower, less
    // target's origin (10, 10).
    expectNear(inner->convertPointToView({50, 30}, target.get()), {100, -130}, "across windows");
    expectNear(target->convertPointToView({100, -130}, inner.get()), {50, 30}, "and back");
    // Screen y 250 less lower's 240; a null target window means the screen.
    expectNear(window->convertPointToWindow({5, 250}, lower.get()), {5, 10}, "window to window");
    expectNear(lower->convertPointToWindow({5, 10}, nullptr), {5, 250}, "window to screen");
}

TEST_F(ViewTest, DrawingIsCachedUntilSetNeedsDisplay)
{
    auto view = std::make_shared<SketchView>(Rect {0, 0, 40, 20}, Color::black(), Color::white(), true);
    // At scale 2 the 40 point wide view draws into 80 pixels; the second call finds the picture
    // current and does not draw.
    view->displayIfNeeded(2);
    view->displayIfNeeded(2);
    EXPECT_EQ(view->drawCount, 1);
    ASSERT_TRUE(view->layer().contents());
    EXPECT_EQ(view->layer().contents()->pixelWidth(), 80);
    view->setNeedsDisplay();
    view->displayIfNeeded(2);
    EXPECT_EQ(view->drawCount, 2);
    view->displayIfNeeded(1);
    EXPECT_EQ(view->drawCount, 3) << "a new scale redraws";
    view->setFrame({0, 0, 60, 20});
    view->displayIfNeeded(1);
    EXPECT_EQ(view->drawCount, 4) << "a new size redraws";

    auto plain = View::create({0, 0, 40, 20});
    plain->displayIfNeeded(2);
    EXPECT_FALSE(plain->layer().contents()) << "a view without drawing keeps no picture";
}
