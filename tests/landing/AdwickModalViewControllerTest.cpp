/*
 * Drives the modal view controller through presentation and dismissal on a manual clock. The
 * fixture builds an application window whose one root view holds a 48-point banner near the
 * bottom. present() hands that banner to commandeerScreenFromAdView with a transition number, and
 * CountingPage counts the load, appear and disappear hooks. Tests advance the main run loop by
 * fixed steps and check the background panel, the ad screenshot, the key window and onScreen() at
 * each stage. chooseTransition, moveDuration and moveTarget are tested on their own with plain
 * inputs. TearDown closes any page still on screen and lets its animations end before resetting
 * the application.
 */
#include "ads/landing/AdwickModalViewController.h"

#include "ManualClockScope.h"

#include "platform/core/FileManager.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/web/PhoneURLHandler.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A landing page that counts its hooks.
class CountingPage : public AdwickModalViewController {
public:
    int loads = 0, appeared = 0, disappeared = 0;
    Rect loadedBounds;
    // The bounds passed in have the size of the screen's application frame, as the first fixture
    // test checks. The tinted content view gives the midpoint render something to show.
    void loadViewWithBounds(const Rect& bounds) override
    {
        ++loads;
        loadedBounds = bounds;
        auto content = View::create(bounds);
        content->setBackgroundColor(Color(0.9f, 0.95f, 1.0f, 1.0f));
        view()->addSubview(content);
    }
    void landingPageDidAppear() override { ++appeared; }
    void landingPageDidDisappear() override { ++disappeared; }
};

class AdwickModalViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        appWindow = Window::create(Screen::mainScreen().bounds());
        root = View::create(Screen::mainScreen().applicationFrame());
        root->setBackgroundColor(Color::fromWhite(0.85f));
        appWindow->addSubview(root);
        banner = View::create({0, 412, 320, 48});
        banner->setBackgroundColor(Color(0.2f, 0.4f, 0.8f, 1));
        root->addSubview(banner);
        appWindow->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The first 2 s let any opening finish, since a close asked for mid-opening waits for it.
        // The 5 s afterwards cover the close's fade and any move back.
        RunLoop::main().runFor(2);
        if (auto shown = AdwickModalViewController::onScreen())
            shown->relinquishScreen();
        RunLoop::main().runFor(5);
        Application::shared().resetForTesting();
    }
    std::shared_ptr<CountingPage> present(int transition)
    {
        auto page = std::make_shared<CountingPage>();
        page->commandeerScreenFromAdView(banner, transition);
        return page;
    }
    void advance(double seconds) { RunLoop::main().runFor(seconds); }
    // Where the view is seen now (its model frame is already the end of any animation).
    static Rect seenFrame(const View& view)
    {
        // presentationAt gives the animated state at the manual clock's time. Its position is the
        // layer's centre, so half of each side is subtracted to get the origin.
        auto seen = view.layer().presentationAt(Clock::shared().now());
        return {seen.position.x - seen.bounds.width() / 2, seen.position.y - seen.bounds.height() / 2, seen.bounds.width(), seen.bounds.height()};
    }

    testing_support::ManualClockScope clockScope;
    std::shared_ptr<Window> appWindow;
    std::shared_ptr<View> root;
    std::shared_ptr<View> banner;
};

TEST(AdwickModalTransitionTest, ChoiceOfTransition)
{
    // With another page on screen the answer is always 0. Transition 1 passes through. Transition
    // 2 survives only when the key window has exactly one subview, so {false, 2, 2} gives 0. A
    // requested 0 stays 0.
    struct Case {
        bool anotherOnScreen;
        int requested;
        size_t keyWindowSubviews;
        int expected;
    } cases[] = {
        {false, 1, 1, 1}, {false, 1, 3, 1}, {false, 2, 1, 2}, {false, 2, 0, 0}, {false, 2, 2, 0},
        {true, 1, 1, 0},  {true, 2, 1, 0},  {false, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickModalViewController::chooseTransition(c.anotherOnScreen, c.requested, c.keyWindowSubviews), c.expected)
            << c.anotherOnScreen << " " << c.requested << " " << c.keyWindowSubviews;
}

TEST(AdwickModalTransitionTest, MoveDurationAndTarget)
{
    // The duration grows linearly at 0.8 s per 480 points: 430 points take 430 / 480 × 0.8 ≈
    // 0.7167 s, and 0 points take 0.
    EXPECT_NEAR(AdwickModalViewController::moveDuration(430), 430.0 / 480.0 * 0.8, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(AdwickModalViewController::moveDuration(430)), 0.71666667f);
    EXPECT_EQ(AdwickModalViewController::moveDuration(0), 0.0);
    // The status bar rule: hidden, shown over the window, shown over a subview.
    EXPECT_EQ(AdwickModalViewController::moveTarget(true, Rect(), 320, 48), Rect(0, 0, 320, 48));
    EXPECT_EQ(AdwickModalViewController::moveTarget(true, Rect(0, 0, 320, 20), 320, 48), Rect(0, 20, 320, 48));
    EXPECT_EQ(AdwickModalViewController::moveTarget(false, Rect(0, 0, 320, 20), 320, 48), Rect(0, 0, 320, 48));
    // Landscape: the bar's thickness is its smaller side.
    EXPECT_EQ(AdwickModalViewController::moveTarget(true, Rect(0, 0, 20, 480), 480, 48), Rect(0, 20, 480, 48));
}

TEST_F(AdwickModalViewControllerTest, ExpandFadeInThenCloseBackToTheBanner)
{
    auto page = present(1);
    EXPECT_EQ(page->loads, 1);
    EXPECT_EQ(page->loadedBounds.size, Screen::mainScreen().applicationFrame().size);
    EXPECT_EQ(page->transitionAnimation(), 1);
    ASSERT_TRUE(page->background());
    EXPECT_EQ(page->background()->superview(), appWindow);
    // The panel is seen at the banner's place in window coordinates, while its model frame is
    // already the full application frame that it expands to.
    EXPECT_EQ(seenFrame(*page->background()), Rect(0, 432, 320, 48));
    EXPECT_EQ(page->background()->frame(), Screen::mainScreen().applicationFrame());
    EXPECT_EQ(page->background()->backgroundColor(), Color::fromWhite(0.2f, 0.9f));
    // The app window is remembered so that the key can go back to it on close. The page's window
    // takes the key only after the expand.
    EXPECT_EQ(page->previousKeyWindow(), appWindow);
    EXPECT_FALSE(page->isKeyWindow());

    advance(0.2);
    // The midpoint of the expand.
    auto png = Compositor(2).renderScreen()->encodePNG();
    ASSERT_FALSE(png.isError());
    (void)FileManager::writeAtomically("modal-expand-midpoint.png", std::span<const uint8_t>(png.value()));
    Rect mid = page->background()->layer().presentationAt(Clock::shared().now()).bounds;
    EXPECT_GT(mid.height(), 48);
    EXPECT_LT(mid.height(), 460);

    // By 0.41 s the page's window is key, but the appear hook still waits for the fade-in, which
    // has run by 0.81 s.
    advance(0.21);
    EXPECT_TRUE(page->isKeyWindow());
    EXPECT_EQ(page->appeared, 0);
    advance(0.4);
    EXPECT_EQ(page->appeared, 1);
    EXPECT_EQ(AdwickModalViewController::onScreen(), page);

    page->relinquishScreen();
    // The panel covers the screen under the fading window.
    EXPECT_EQ(page->background()->frame(), page->view()->frame());
    // The close fades for about 0.41 s before the disappear hook and the key's return, and after
    // about 0.41 s more the panel and the window are gone.
    advance(0.41);
    EXPECT_EQ(page->disappeared, 1);
    EXPECT_TRUE(appWindow->isKeyWindow());
    advance(0.41);
    EXPECT_FALSE(page->background());
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(AdwickModalViewController::onScreen());
    EXPECT_EQ(appWindow->subviews().size(), 1u);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST_F(AdwickModalViewControllerTest, MoveToTopAndBack)
{
    // Transition 2 hides the banner and moves a screenshot of it, held in root rather than in a
    // new window.
    auto page = present(2);
    EXPECT_EQ(page->transitionAnimation(), 2);
    ASSERT_TRUE(page->screenshotOfAd());
    EXPECT_TRUE(banner->isHidden());
    // The key window has one subview that fills the screen: the picture lives there.
    EXPECT_EQ(page->screenshotOfAd()->superview(), root);
    EXPECT_EQ(seenFrame(*page->screenshotOfAd()), Rect(0, 412, 320, 48));
    // Half the move duration for 412 points, about 0.34 s, leaves the picture between the banner's
    // place and the top.
    advance(AdwickModalViewController::moveDuration(412) / 2);
    EXPECT_LT(seenFrame(*page->screenshotOfAd()).y(), 412);
    EXPECT_GT(seenFrame(*page->screenshotOfAd()).y(), 0);
    EXPECT_FALSE(page->isKeyWindow());
    // Stepping to just before and just past the end checks that the picture lands exactly on the
    // top target.
    advance(AdwickModalViewController::moveDuration(412) / 2 - 0.01);
    advance(0.02);
    EXPECT_EQ(seenFrame(*page->screenshotOfAd()), Rect(0, 0, 320, 48));
    advance(0.41);
    EXPECT_EQ(page->appeared, 1);
    // The close runs in reverse: the fade first, then the move back, after which the screenshot is
    // removed and the banner shown again.
    page->relinquishScreen();
    advance(0.41);
    advance(AdwickModalViewController::moveDuration(412) + 0.01);
    EXPECT_FALSE(page->screenshotOfAd());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(root->subviews().size(), 1u);
}

TEST_F(AdwickModalViewControllerTest, ABannerAlreadyOnTopSkipsTheMove)
{
    // With the banner already at y 0 there is no distance to cover, so the page's window is key
    // without the clock advancing.
    banner->setFrame({0, 0, 320, 48});
    auto page = present(2);
    // The fade-in starts at once.
    EXPECT_TRUE(page->isKeyWindow());
}

TEST_F(AdwickModalViewControllerTest, MoveToTopNeedsAKeyWindowWithOneView)
{
    // A second subview in the key window makes the choice fall back to 0, as in the {false, 2, 2}
    // case above.
    appWindow->addSubview(View::create({0, 0, 10, 10}));
    auto page = present(2);
    EXPECT_EQ(page->transitionAnimation(), 0);
    EXPECT_FALSE(page->screenshotOfAd());
    EXPECT_TRUE(page->isKeyWindow());
}

TEST_F(AdwickModalViewControllerTest, ANewerPageReplacesTheOldOne)
{
    auto first = present(1);
    advance(0.9);
    ASSERT_EQ(AdwickModalViewController::onScreen(), first);
    // The second page gets no animation, and it inherits the app window, not the first page's
    // modal window, as the window to give the key back to.
    auto second = present(1);
    EXPECT_EQ(second->transitionAnimation(), 0);
    EXPECT_EQ(second->previousKeyWindow(), appWindow);
    EXPECT_TRUE(second->isKeyWindow());
    advance(0.41);
    // The first left at once, without animation, and is cleaned up.
    EXPECT_EQ(first->disappeared, 1);
    EXPECT_FALSE(first->modalWindow());
    EXPECT_FALSE(first->background());
    EXPECT_EQ(AdwickModalViewController::onScreen(), second);
    EXPECT_EQ(second->appeared, 1);

    second->relinquishScreen();
    advance(0.41);
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_FALSE(AdwickModalViewController::onScreen());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST_F(AdwickModalViewControllerTest, ACloseDuringTheOpeningWaitsAndHappensOnce)
{
    // A close at the start, mid-expand or mid-fade-in waits for the opening, and the page still
    // appears once by 0.81 s. The repeated call and the call after the page has gone add nothing,
    // so the disappear hook fires once.
    for (double at : {0.0, 0.2, 0.6}) {
        auto page = present(1);
        advance(at);
        page->relinquishScreen();
        page->relinquishScreen();
        advance(0.81 - at);
        EXPECT_EQ(page->appeared, 1) << at;
        advance(0.41);
        page->relinquishScreen();
        advance(0.41);
        EXPECT_EQ(page->disappeared, 1) << at;
        EXPECT_FALSE(page->modalWindow()) << at;
        EXPECT_FALSE(AdwickModalViewController::onScreen()) << at;
        EXPECT_EQ(appWindow->subviews().size(), 1u) << at;
        EXPECT_TRUE(appWindow->isKeyWindow()) << at;
    }
}

TEST_F(AdwickModalViewControllerTest, AnOwnerMayLetGoWhileThePageIsShown)
{
    // The shown page keeps itself alive after its last outside owner leaves scope. Once closed,
    // and with the last strong pointer dropped, it is freed and its window removed.
    std::weak_ptr<CountingPage> weak;
    {
        auto page = present(1);
        weak = page;
    }
    advance(0.81);
    auto page = weak.lock();
    ASSERT_TRUE(page);
    page->relinquishScreen();
    page.reset();
    advance(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

}  // namespace

// A page that closes itself (a canvas's close command) while a phone screen
// it opened covers it: the screen keeps the key, and when it closes the key
// goes to the application's window, not to the page's window that has gone.
TEST_F(AdwickModalViewControllerTest, APageClosedBehindAPhoneScreenLeavesAKeyWindowWhenTheScreenCloses)
{
    // Installing the phone handler makes these addresses open a screen of its own over the page.
    // For tel that is first a call confirmation alert, found by searching every window's subviews.
    auto phone = PhoneURLHandler::create();
    Application::shared().setSystemURLHandler(phone);
    for (const char* address : {"mailto:hello@demo.test", "tel:555-0123"}) {
        SCOPED_TRACE(address);
        auto page = present(0);
        advance(1);
        ASSERT_TRUE(page->isKeyWindow());
        ASSERT_TRUE(Application::shared().openURL(*URL::parse(address)));
        advance(0.5);
        page->relinquishScreen();
        advance(1);
        EXPECT_FALSE(page->modalWindow());
        if (phone->currentScreen() == PhoneURLHandler::PhoneScreen::CallConfirmation) {
            std::shared_ptr<AlertView> alert;
            for (const auto& window : Application::shared().windows()) {
                for (const auto& view : window->subviews()) {
                    if (auto found = std::dynamic_pointer_cast<AlertView>(view))
                        alert = found;
                }
            }
            ASSERT_TRUE(alert);
            alert->dismissWithClickedButtonIndex(1, false);  // Call
            advance(0.5);
            ASSERT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Call);
        }
        // The phone screen still holds the key after the page closed behind it. Closing the screen
        // must then give the key to the app window.
        EXPECT_TRUE(phone->screenWindow()->isKeyWindow());
        phone->closeScreen();
        EXPECT_TRUE(appWindow->isKeyWindow());
    }
    Application::shared().setSystemURLHandler(nullptr);
}
