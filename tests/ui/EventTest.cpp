/*
 * Tests of touch delivery: hit testing through views and windows, the responder chain for touches
 * a view does not handle, the location, timestamp and tap count a touch reports, and cancellation
 * when the touched view is disabled or removed mid-touch. LoggingView writes to the file-scope
 * eventLog, which the fixture points at its own log in SetUp and resets to null in TearDown, so
 * views may only get touches while a test runs. Touches are fed through Application::handleTouch,
 * and times move with advance() on the fixture's clock.
 */
#include "UITestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <numbers>

using namespace platform;
using namespace testing_ui;

namespace {

// Points to the running test's log; LoggingView dereferences it without a check, so it must be set
// before any touch reaches one.
std::vector<std::string>* eventLog;

// Logs touches it sees; when `handles` is false it passes them on.
class LoggingView : public View {
public:
    LoggingView(const Rect& frame, std::string name, bool handles) : View(frame), name_(std::move(name)), handles_(handles) {}

    // When note() returns false, the touch goes to the View base implementation, which passes it
    // on along the responder chain.
    void touchesBegan(const TouchSet& t, const Event& e) override { note("began", t, e) ? void() : View::touchesBegan(t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { note("moved", t, e) ? void() : View::touchesMoved(t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { note("ended", t, e) ? void() : View::touchesEnded(t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { note("cancelled", t, e) ? void() : View::touchesCancelled(t, e); }

    Point lastLocation, lastPrevious;
    int lastTapCount = 0;
    double lastTimestamp = 0;

private:
    // Only the first touch of the set is recorded. Locations are in this view's space: the window
    // point (130, 125) on a view at (100, 100) gives (30, 25).
    bool note(const char* phase, const TouchSet& touches, const Event&)
    {
        eventLog->push_back(name_ + " " + phase);
        lastLocation = touches.front()->locationInView(this);
        lastPrevious = touches.front()->previousLocationInView(this);
        lastTapCount = touches.front()->tapCount();
        lastTimestamp = touches.front()->timestamp();
        return handles_;
    }

    std::string name_;
    bool handles_;
};

class LoggingController : public ViewController {
public:
    // Logs, then calls the base so the touch keeps travelling to the next responder.
    void touchesBegan(const TouchSet& t, const Event& e) override
    {
        eventLog->push_back("controller began");
        ViewController::touchesBegan(t, e);
    }
};


class EventTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        eventLog = &log;
        window = Window::create({0, 0, 320, 480});
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        eventLog = nullptr;
        UITest::TearDown();
    }
    // Began and Ended at the same point with no time between them, so each call counts as one tap.
    void tap(Point p)
    {
        Application::shared().handleTouch(TouchPhase::Began, p);
        Application::shared().handleTouch(TouchPhase::Ended, p);
    }

    std::vector<std::string> log;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(EventTest, HitTestingRespectsHiddenAlphaInteractionAndBounds)
{
    auto back = std::make_shared<LoggingView>(Rect {0, 0, 320, 200}, "back", true);
    auto front = std::make_shared<LoggingView>(Rect {50, 50, 100, 100}, "front", true);
    auto outside = std::make_shared<LoggingView>(Rect {90, 90, 100, 100}, "overhang", true);
    window->addSubview(back);
    back->addSubview(front);
    front->addSubview(outside);
    auto& app = Application::shared();

    struct Case {
        const char* what;
        std::function<void()> change;
        Point at;
        View* expected;
    } cases[] = {
        {"frontmost wins", [] {}, {60, 60}, front.get()},
        {"child beyond its parent's bounds is not hit", [] {}, {180, 180}, back.get()},
        {"child inside both", [] {}, {145, 145}, outside.get()},
        {"hidden", [&] { front->setHidden(true); }, {60, 60}, back.get()},
        {"nearly transparent", [&] { front->setAlpha(0.005f); }, {60, 60}, back.get()},
        {"interaction disabled", [&] { front->setUserInteractionEnabled(false); }, {60, 60}, back.get()},
        {"outside every view: the window", [] {}, {10, 400}, window.get()},
    };
    // Each case starts from a visible, opaque, interactive front view and then applies its one
    // change.
    for (const auto& c : cases) {
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        c.change();
        EXPECT_EQ(app.hitTest(c.at).get(), c.expected) << c.what;
    }

    // A transformed view is hit where it is drawn.
    front->setTransform(AffineTransform::makeRotation(std::numbers::pi / 4));
    EXPECT_EQ(app.hitTest({100, 45}).get(), front.get()) << "the rotated corner pokes out above";
    EXPECT_EQ(app.hitTest({55, 55}).get(), back.get()) << "the corner turned away";

    // Windows: the front one of the highest level takes the touch.
    auto alert = Window::create({0, 0, 320, 480});
    // The alert level puts this window above windows made key later, as long as it takes touches.
    alert->setWindowLevel(Window::LevelAlert);
    alert->setHidden(false);
    auto normal = Window::create({0, 0, 320, 480});
    normal->makeKeyAndVisible();
    EXPECT_EQ(app.hitTest({60, 60}), alert);
    alert->setUserInteractionEnabled(false);
    EXPECT_EQ(app.hitTest({60, 60}), normal);
    // makeKeyAndVisible moves a window to the front of its level, but it stays below the alert
    // window.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {window, normal, alert})) << "back to front";
    EXPECT_EQ(app.keyWindow(), normal);
    window->makeKeyAndVisible();
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {normal, window, alert}));
    window->setHidden(true);
    EXPECT_EQ(app.keyWindow(), nullptr) << "a hidden window is no longer key";
}

TEST_F(EventTest, UnhandledTouchesTravelUpTheResponderChain)
{
    auto controller = std::make_shared<LoggingController>();
    auto content = std::make_shared<LoggingView>(Rect {0, 0, 320, 460}, "content", false);
    controller->setView(content);
    auto container = std::make_shared<LoggingView>(Rect {0, 20, 320, 460}, "container", false);
    auto leaf = std::make_shared<LoggingView>(Rect {10, 10, 50, 50}, "leaf", false);
    window->addSubview(container);
    container->addSubview(content);
    content->addSubview(leaf);

    // The point (20, 40) lies in leaf, which sits at (10, 30) to (60, 80) in window space. The
    // touch goes from leaf to content, then to the controller that owns content, then to content's
    // superview.
    Application::shared().handleTouch(TouchPhase::Began, {20, 40});
    EXPECT_EQ(log, (std::vector<std::string> {"leaf began", "content began", "controller began", "container began"}));
    EXPECT_EQ(controller->nextResponder(), container);
    EXPECT_EQ(window->nextResponder().get(), &Application::shared());
    EXPECT_EQ(Application::shared().nextResponder(), nullptr);
}

TEST_F(EventTest, TouchSequenceLocationsTimesAndTapCount)
{
    auto view = std::make_shared<LoggingView>(Rect {100, 100, 100, 100}, "view", true);
    window->addSubview(view);
    auto& app = Application::shared();
    double start = clock->now();
    app.handleTouch(TouchPhase::Began, {110, 120});
    advance(0.1);
    app.handleTouch(TouchPhase::Moved, {130, 125});
    // The previous location is the Began point (110, 120), which is (10, 20) in the view's space.
    EXPECT_EQ(view->lastLocation, Point(30, 25));
    EXPECT_EQ(view->lastPrevious, Point(10, 20));
    EXPECT_DOUBLE_EQ(view->lastTimestamp, start + 0.1);
    // A touch stays with the view it began in: the later locations go to it, here (400 - 100, 125
    // - 100) = (300, 25).
    app.handleTouch(TouchPhase::Moved, {400, 125});  // dragged off the view: still its touch
    app.handleTouch(TouchPhase::Ended, {400, 125});
    EXPECT_EQ(log, (std::vector<std::string> {"view began", "view moved", "view moved", "view ended"}));
    EXPECT_EQ(view->lastLocation, Point(300, 25));

    advance(0.1);
    // Taps count up only when the next tap comes soon after the last and near it: after 0.2 s and
    // 2 points the count is 2, and after 0.5 s it is back to 1.
    tap({150, 150});
    EXPECT_EQ(view->lastTapCount, 1) << "the last touch ended far away";
    advance(0.2);
    tap({152, 151});
    EXPECT_EQ(view->lastTapCount, 2);
    advance(0.5);
    tap({152, 151});
    EXPECT_EQ(view->lastTapCount, 1) << "too late to count";
}

TEST_F(EventTest, DisablingOrRemovingTheViewDuringATouchCancelsIt)
{
    auto view = std::make_shared<LoggingView>(Rect {0, 0, 100, 100}, "view", true);
    auto parent = View::create({0, 0, 320, 200});
    window->addSubview(parent);
    parent->addSubview(view);
    auto& app = Application::shared();

    app.handleTouch(TouchPhase::Began, {10, 10});
    // Disabling an ancestor mid-touch gives the view one cancelled message, and the touch's later
    // moves and end are not delivered.
    parent->setUserInteractionEnabled(false);
    app.handleTouch(TouchPhase::Moved, {12, 10});
    app.handleTouch(TouchPhase::Moved, {14, 10});
    app.handleTouch(TouchPhase::Ended, {14, 10});
    EXPECT_EQ(log, (std::vector<std::string> {"view began", "view cancelled"}));

    parent->setUserInteractionEnabled(true);
    log.clear();
    app.handleTouch(TouchPhase::Began, {10, 10});
    // Taking the view out of the hierarchy mid-touch cancels its touch in the same way.
    view->removeFromSuperview();
    app.handleTouch(TouchPhase::Ended, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string> {"view began", "view cancelled"}));

    log.clear();
    parent->addSubview(view);
    app.handleTouch(TouchPhase::Began, {10, 10});
    // Once the test's pointer is gone, the superview holds the only reference, so removing it
    // destroys the view; no cancel is logged and the later phases reach nothing.
    view.reset();
    parent->subviews().front()->removeFromSuperview();  // the last owner lets go mid-touch
    app.handleTouch(TouchPhase::Moved, {11, 10});
    app.handleTouch(TouchPhase::Ended, {11, 10});
    EXPECT_EQ(log, (std::vector<std::string> {"view began"}));
}
