/*
 * Drives view animation blocks from begin to commit and checks the model, which changes at once,
 * against the layer's presentation, which moves with the manual clock. The fixture's useDelegate
 * installs will-start and did-stop selectors that append lines to a delegate's log, so each test
 * can compare the order and finished flag of the reports. Cases cover interrupted, delayed, empty
 * and torn-down blocks as well as plain ones.
 */
#include "UITestSupport.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace testing_ui;

namespace {

class ViewAnimationTest : public UITest {
protected:
    // A delegate whose selectors write to the log.
    struct Delegate {
        std::vector<std::string> log;
    };

    void useDelegate(const std::shared_ptr<Delegate>& delegate)
    {
        View::setAnimationDelegate(delegate);
        // The selectors hold only the raw pointer, so they do not keep the delegate alive;
        // any_cast<std::string> throws if the block's context is not a std::string.
        View::setAnimationWillStartSelector([d = delegate.get()](const std::string& id, const std::any& context) {
            d->log.push_back("will " + id + " " + std::any_cast<std::string>(context));
        });
        View::setAnimationDidStopSelector([d = delegate.get()](const std::string& id, bool finished, const std::any& context) {
            d->log.push_back("stop " + id + (finished ? " finished " : " cut ") + std::any_cast<std::string>(context));
        });
    }
};

}  // namespace

TEST_F(ViewAnimationTest, BlockAnimatesEveryPropertyAndReportsOnce)
{
    auto view = View::create({0, 0, 100, 100});
    view->setBackgroundColor(Color(1, 0, 0));
    auto delegate = std::make_shared<Delegate>();

    // The context is built as std::string because a bare literal would be stored in the std::any
    // as const char*, which the selectors' any_cast would reject.
    View::beginAnimations("move", std::string("ctx"));
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    useDelegate(delegate);
    view->setFrame({100, 200, 50, 50});
    view->setAlpha(0);
    view->setBackgroundColor(Color(0, 0, 1));
    view->setTransform(AffineTransform::makeScale(3, 3));
    View::commitAnimations();

    // Model frame: centre (125, 225), bounds 50 by 50 scaled by 3 to 150 by 150, so origin 125 -
    // 75 = 50 and 225 - 75 = 150.
    EXPECT_EQ(view->frame(), Rect(50, 150, 150, 150)) << "the model changes at once";
    advance(0.5);
    auto p = view->layer().presentation();
    // Halfway on a linear curve: centre (50, 50) to (125, 225) gives (87.5, 137.5), size 100 to 50
    // gives 75, opacity and red 1 to 0 give 0.5, scale 1 to 3 gives 2.
    EXPECT_EQ(p.position, Point(87.5f, 137.5f));
    EXPECT_EQ(p.bounds.size, Size(75, 75));
    EXPECT_FLOAT_EQ(p.opacity, 0.5f);
    EXPECT_FLOAT_EQ(p.backgroundColor.red, 0.5f);
    EXPECT_NEAR(p.transform.m11, 2, 1e-4);
    EXPECT_EQ(delegate->log, std::vector<std::string> {"will move ctx"});
    // 0.6 more takes the clock past the 1 s end, so the block reports finished.
    advance(0.6);
    EXPECT_EQ(delegate->log, (std::vector<std::string> {"will move ctx", "stop move finished ctx"}));
    EXPECT_FALSE(view->layer().hasAnimations());
    EXPECT_EQ(view->layer().presentation(), view->layer().model());
}

TEST_F(ViewAnimationTest, CurveDelayAndInterruption)
{
    auto view = View::create({-5, -5, 10, 10});
    auto first = std::make_shared<Delegate>();
    View::beginAnimations("first", std::string("a"));
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::EaseIn);
    useDelegate(first);
    view->setCenter({100, 0});
    View::commitAnimations();
    advance(0.5);
    EXPECT_NEAR(view->layer().presentation().position.x, 31.5f, 0.1) << "ease in is slow at first";

    // A second block replaces the first's animation of the same property;
    // beginning from the current state it starts where the view is seen.
    auto second = std::make_shared<Delegate>();
    View::beginAnimations("second", std::string("b"));
    View::setAnimationDuration(1);
    View::setAnimationDelay(0.5);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    View::setAnimationBeginsFromCurrentState(true);
    useDelegate(second);
    view->setCenter({0, 0});
    View::commitAnimations();
    // No clock time passes here: the first block's cut report arrives from draining the loop
    // alone.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(first->log, (std::vector<std::string> {"will first a", "stop first cut a"}));
    EXPECT_NEAR(view->layer().presentation().position.x, 31.5f, 0.1) << "held through the delay";
    advance(1);
    // After the 0.5 s delay, half of the 1 s linear run has passed: halfway from 31.5 to 0 is
    // 15.75.
    EXPECT_NEAR(view->layer().presentation().position.x, 15.75f, 0.1);
    EXPECT_EQ(second->log, std::vector<std::string> {"will second b"});
    advance(0.5);
    EXPECT_EQ(second->log, (std::vector<std::string> {"will second b", "stop second finished b"}));

    // Without beginning from the current state the animation starts from
    // the old model value, however far the running one has got.
    View::beginAnimations("third", std::string("c"));
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    view->setCenter({200, 0});
    View::commitAnimations();
    advance(0.5);
    View::beginAnimations("fourth", std::string("d"));
    View::setAnimationDuration(1);
    View::setAnimationCurve(ViewAnimationCurve::Linear);
    view->setCenter({0, 0});
    View::commitAnimations();
    // The third block set the model to 200 while its presentation was at 100; the fourth starts
    // from that model value, so the view is seen at 200.
    EXPECT_FLOAT_EQ(view->layer().presentation().position.x, 200);
}

TEST_F(ViewAnimationTest, DegenerateBlocksStillReport)
{
    auto view = View::create({0, 0, 10, 10});
    struct Case {
        const char* what;
        std::function<void()> body;
    } cases[] = {
        {"empty block", [] {}},
        {"zero duration", [&] { View::setAnimationDuration(0); view->setAlpha(0.5f); }},
        {"negative duration", [&] { View::setAnimationDuration(-1); view->setAlpha(0.2f); }},
        {"animations disabled", [&] { View::setAnimationsEnabled(false); view->setAlpha(0.1f); View::setAnimationsEnabled(true); }},
    };
    // Each case gets a new block and delegate; even a block with nothing to animate must send both
    // reports, with finished set.
    for (const auto& c : cases) {
        auto delegate = std::make_shared<Delegate>();
        View::beginAnimations("x", std::string("y"));
        useDelegate(delegate);
        c.body();
        View::commitAnimations();
        EXPECT_FALSE(view->layer().hasAnimations()) << c.what;
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(delegate->log, (std::vector<std::string> {"will x y", "stop x finished y"})) << c.what;
    }
    // Alpha is 0.1 from the last case: with animations disabled the change still reaches the
    // model.
    EXPECT_FLOAT_EQ(view->alpha(), 0.1f);

    // Unbalanced calls and settings outside a block do nothing.
    View::commitAnimations();
    View::setAnimationDuration(3);
    view->setAlpha(1);
    EXPECT_FALSE(view->layer().hasAnimations());
}

TEST_F(ViewAnimationTest, DelegateGoneOrViewsRemovedDuringCallbacks)
{
    auto window = Window::create({0, 0, 320, 480});
    auto view = View::create({0, 0, 10, 10});
    window->addSubview(view);

    // The delegate goes away before the end: its selector is not called.
    auto delegate = std::make_shared<Delegate>();
    bool called = false;
    // No context is given here, so these selectors ignore it instead of using useDelegate's, whose
    // any_cast needs a std::string.
    View::beginAnimations("gone");
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopSelector([&](const std::string&, bool, const std::any&) { called = true; });
    view->setAlpha(0);
    View::commitAnimations();
    delegate.reset();
    advance(1);
    EXPECT_FALSE(called);

    // The callback tears down the view it animated and starts another block.
    int stops = 0;
    View::beginAnimations("teardown");
    View::setAnimationDidStopSelector([&](const std::string&, bool finished, const std::any&) {
        ++stops;
        EXPECT_TRUE(finished);
        view->removeFromSuperview();
        // view is captured by reference, so this releases the test's own pointer from inside the
        // callback.
        view.reset();
        View::beginAnimations("after");
        window->setAlpha(0.5f);
        View::commitAnimations();
    });
    view->setCenter({50, 50});
    view->setAlpha(1);
    View::commitAnimations();
    advance(1);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_FLOAT_EQ(window->alpha(), 0.5f);
    EXPECT_FALSE(window->layer().hasAnimations()) << "the block begun in the callback ran too";

    // A view that dies mid-animation reports its block unfinished.
    auto doomed = View::create({0, 0, 10, 10});
    std::vector<bool> finishedFlags;
    View::beginAnimations("doomed");
    View::setAnimationDidStopSelector([&](const std::string&, bool finished, const std::any&) { finishedFlags.push_back(finished); });
    doomed->setAlpha(0);
    View::commitAnimations();
    // Releasing the test's reference while the animation runs, with no clock time passing, must
    // bring a report with finished false.
    doomed.reset();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(finishedFlags, std::vector<bool> {false});
}
