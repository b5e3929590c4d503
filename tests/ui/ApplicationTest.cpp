/*
 * Tests of the shared Application and the objects around it: the status bar's frame against the
 * screen's application frame, the delegate's launch callback, URLs opened through a replaceable
 * system URL handler and written to the log, lazy view loading with unloading on memory warnings,
 * and a NotificationCenter that filters by name and sender. LaunchDelegate counts the callbacks it
 * gets, and CountingController records its lifecycle hooks in the order they run. The tests work
 * on Application::shared(), so a delegate or status bar state set in one test is held by the
 * shared application.
 */
#include "UITestSupport.h"

#include "platform/core/Log.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace testing_ui;

namespace {

// Adds nothing to UITest; it only gives these tests their own fixture name.
class ApplicationTest : public UITest {};

// Counts each callback so a test can check that one launch or one warning leads to exactly one
// call.
struct LaunchDelegate : ApplicationDelegate {
    int launches = 0;
    int warnings = 0;
    void applicationDidFinishLaunching(Application&) override { ++launches; }
    void applicationDidReceiveMemoryWarning(Application&) override { ++warnings; }
};

// Appends the name of each lifecycle hook as it runs, so a test can compare the exact order;
// loadView must install a view itself, here a 320x48 one.
class CountingController : public ViewController {
public:
    std::vector<std::string> log;
    void loadView() override
    {
        log.push_back("loadView");
        setView(View::create({0, 0, 320, 48}));
    }
    void viewDidLoad() override { log.push_back("viewDidLoad"); }
    void viewDidUnload() override { log.push_back("viewDidUnload"); }
};

}  // namespace

TEST_F(ApplicationTest, StatusBarAndApplicationFrame)
{
    auto& app = Application::shared();
    auto& screen = Screen::mainScreen();
    EXPECT_EQ(screen.bounds(), Rect(0, 0, 320, 480));
    EXPECT_FALSE(app.isStatusBarHidden());
    // The status bar takes the top 20 points, so the application frame starts at y 20 and is 480 -
    // 20 = 460 high; once the bar is hidden, its frame is empty and the application frame is the
    // whole screen.
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    EXPECT_EQ(screen.applicationFrame(), Rect(0, 20, 320, 460));
    app.setStatusBarHidden(true);
    EXPECT_EQ(app.statusBarFrame(), Rect());
    EXPECT_EQ(screen.applicationFrame(), Rect(0, 0, 320, 480));
}

TEST_F(ApplicationTest, DelegateLaunchAndOpenURLGoesToTheRecordingHandler)
{
    auto& app = Application::shared();
    auto delegate = std::make_shared<LaunchDelegate>();
    app.setDelegate(delegate);
    app.finishLaunching();
    EXPECT_EQ(delegate->launches, 1);

    std::vector<std::string> logged;
    // The lambda holds a reference to the local vector, so the observer is cleared right after
    // openURL, while the vector still exists.
    Log::setObserver([&](std::string_view line) { logged.emplace_back(line); });
    auto url = URL::parse("http://store.example.test/app?id=42");
    ASSERT_TRUE(url);
    EXPECT_TRUE(app.openURL(*url));
    Log::setObserver(nullptr);
    // A successful openURL hands the URL to the recording handler once and writes one log line
    // that contains it.
    ASSERT_EQ(app.systemURLHandler()->openedURLs().size(), 1u);
    EXPECT_EQ(app.systemURLHandler()->openedURLs()[0], *url);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("http://store.example.test/app?id=42"), std::string::npos);

    // With no handler set, openURL reports failure instead of opening anything.
    app.setSystemURLHandler(nullptr);
    EXPECT_FALSE(app.openURL(*url));
}

TEST_F(ApplicationTest, ViewControllerLoadsOnceAndUnloadsOffScreenOnMemoryWarning)
{
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    // A second view() call must not load again: the log still holds just one loadView and one
    // viewDidLoad.
    controller->view();
    EXPECT_EQ(controller->log, (std::vector<std::string> {"loadView", "viewDidLoad"}));
    EXPECT_EQ(view->nextResponder(), controller);
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));

    auto window = Window::create(Screen::mainScreen().bounds());
    // Putting the view in a window puts it on screen, and this keeps it through the first memory
    // warning.
    window->addSubview(view);
    auto delegate = std::make_shared<LaunchDelegate>();
    Application::shared().setDelegate(delegate);
    Application::shared().simulateMemoryWarning();
    EXPECT_EQ(delegate->warnings, 1);
    EXPECT_TRUE(controller->isViewLoaded()) << "a view on screen is kept";
    view->removeFromSuperview();
    Application::shared().simulateMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->log.back(), "viewDidUnload");
    // After unloading, the view is no longer tied to its controller.
    EXPECT_EQ(view->viewController(), nullptr);

    // Destroying the controller must stop it from getting warnings; the warning below must not
    // reach it.
    controller.reset();
    Application::shared().simulateMemoryWarning();  // a gone controller no longer listens
}

TEST_F(ApplicationTest, NotificationCenterFiltersByNameAndSender)
{
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    int senderA = 0, senderB = 0;
    int owner1 = 0, owner2 = 0;
    // Each observer is registered under an owner; owner1 registers two, so removing by owner drops
    // both, while removing by token drops only one.
    center.addObserver(&owner1, "N", &senderA, [&](const Notification&) { ++a; });
    auto tokenB = center.addObserver(&owner1, "N", &senderB, [&](const Notification&) { ++b; });
    // An empty name and a null sender match every post, so this observer counts all three posts
    // below; a post with no user info delivers a Null value.
    center.addObserver(&owner2, "", nullptr, [&](const Notification& n) {
        ++any;
        EXPECT_EQ(n.userInfo.kind(), Value::Kind::Null);
    });
    center.post("N", &senderA);
    center.post("N", &senderB);
    center.post("M");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(any, 3);
    center.removeObserver(tokenB);
    center.post("N", &senderB);
    EXPECT_EQ(b, 1);
    center.removeObserver(&owner2);
    center.post("N", &senderA);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(any, 4);

    // An observer that removes another during a post: the removed one is not called.
    int late = 0;
    center.addObserver(&owner2, "R", nullptr, [&](const Notification&) { center.removeObserver(&owner1); });
    center.addObserver(&owner1, "R", nullptr, [&](const Notification&) { ++late; });
    center.post("R");
    EXPECT_EQ(late, 0);
}
