/*
 * Drives a PhoneURLHandler installed as the application's system URL handler through the addresses
 * it takes: tel asks in an alert and then shows a call screen, mailto shows a draft, store and web
 * addresses show their screens, and other schemes open nothing. The fixture builds a key, visible
 * application window so tests can check the key returns to it when a phone screen closes. Helpers
 * walk view trees depth first to collect label texts or find a view of a given type.
 */
#include "WebTestSupport.h"

#include "ManualClockScope.h"

#include "platform/core/FileManager.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/web/PhoneURLHandler.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

URL url(const char* text) { return *URL::parse(text); }

// Every label's text in a view tree, depth first.
void collectTexts(const View& view, std::vector<std::string>& texts)
{
    // dynamic_cast yields null for any view that is not a Label, so only labels add text, each
    // parent before its subviews.
    if (auto* label = dynamic_cast<const Label*>(&view))
        texts.push_back(label->text());
    for (const auto& subview : view.subviews())
        collectTexts(*subview, texts);
}

template <typename T>
std::shared_ptr<T> find(const std::shared_ptr<View>& view)
{
    // The view itself is tested before its subviews, so the first match in depth-first order wins.
    if (auto found = std::dynamic_pointer_cast<T>(view))
        return found;
    for (const auto& subview : view->subviews()) {
        if (auto found = find<T>(subview))
            return found;
    }
    return nullptr;
}

class PhoneURLHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::webTestContainer();
        Application::shared().resetForTesting();
        // From here on Application::openURL hands addresses to this handler.
        Application::shared().setSystemURLHandler(phone);
        appWindow = Window::create(Screen::mainScreen().bounds());
        auto root = View::create(Screen::mainScreen().applicationFrame());
        root->setBackgroundColor(Color::fromWhite(0.85f));
        appWindow->addSubview(root);
        appWindow->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Closing any screen before running the clock for 1 s lets work queued by the close run
        // before the reset.
        phone->closeScreen();
        RunLoop::main().runFor(1);
        Application::shared().resetForTesting();
        testing_support::drainWebEngine();
    }
    std::vector<std::string> screenTexts() const
    {
        std::vector<std::string> texts;
        // With no screen open there is no window and the list stays empty.
        if (auto window = phone->screenWindow())
            collectTexts(*window, texts);
        return texts;
    }

    testing_support::ManualClockScope clockScope;
    std::shared_ptr<PhoneURLHandler> phone = PhoneURLHandler::create();
    std::shared_ptr<Window> appWindow;
};

TEST_F(PhoneURLHandlerTest, ACallIsConfirmedThenShownUntilEnded)
{
    ASSERT_TRUE(Application::shared().openURL(url("tel:555-0123")));
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::CallConfirmation);
    // The alert is looked for in every window of the application, not only the app window.
    RunLoop::main().runFor(0.5);
    auto windows = Application::shared().windows();
    std::shared_ptr<AlertView> alert;
    for (const auto& window : windows) {
        if (!alert)
            alert = find<AlertView>(window);
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "555-0123");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Call");
    alert->dismissWithClickedButtonIndex(1, false);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Call);
    EXPECT_TRUE(phone->screenWindow()->isKeyWindow());
    auto texts = screenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "555-0123"), texts.end());
    // Renders the whole screen at scale 2 and writes it as a PNG in the working directory; the
    // write's result is discarded.
    auto png = Compositor(2).renderScreen()->encodePNG();
    ASSERT_FALSE(png.isError());
    (void)FileManager::writeAtomically("phone-call-screen.png", std::span<const uint8_t>(png.value()));

    // The first Button found depth first in the call screen is the one pressed to end the call.
    auto end = find<Button>(phone->screenWindow());
    ASSERT_TRUE(end);
    end->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::None);
    EXPECT_TRUE(appWindow->isKeyWindow());
    // Only the one tel address was handed over.
    EXPECT_EQ(phone->openedURLs().size(), 1u);
}

TEST(PhoneNumberTest, TheNumberWithOrWithoutSlashes)
{
    struct Case {
        const char* address;
        const char* number;
    } cases[] = {
        {"tel:555-0123", "555-0123"},
        {"tel://555-0123", "555-0123"},
        {"TEL://555-0123", "555-0123"},
        {"tel:+1%20555%200123", "+1 555 0123"},
        {"tel://+1-555-0123", "+1-555-0123"},
        {"tel:", ""},
    };
    // The scheme matches in any case, the two slashes are optional, percent escapes are decoded,
    // and a bare tel: gives an empty number.
    for (const auto& c : cases) {
        auto parsed = URL::parse(c.address);
        ASSERT_TRUE(parsed) << c.address;
        EXPECT_EQ(PhoneURLHandler::phoneNumber(*parsed), c.number) << c.address;
    }
}

TEST_F(PhoneURLHandlerTest, ACancelledCallShowsNothing)
{
    Application::shared().openURL(url("tel:555-0199"));
    std::shared_ptr<AlertView> alert;
    for (const auto& window : Application::shared().windows()) {
        if (!alert)
            alert = find<AlertView>(window);
    }
    ASSERT_TRUE(alert);
    // Asks the alert for its cancel index instead of assuming a position.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::None);
    EXPECT_FALSE(phone->screenWindow());
}

TEST_F(PhoneURLHandlerTest, AMessageShowsRecipientSubjectAndBody)
{
    // %20 and %26 decode to a space and &; the body is a whole escaped address decoded once.
    Application::shared().openURL(url("mailto:hello@demo.test?subject=Fish%20%26%20Chips&body=http%3A%2F%2Fwww.demo.test%2F%3Fa%3D1"));
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Compose);
    auto texts = screenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "To: hello@demo.test"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Subject: Fish & Chips"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "http://www.demo.test/?a=1"), texts.end());
    phone->closeScreen();
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST_F(PhoneURLHandlerTest, StoreAndWebAddressesOpenTheirScreens)
{
    Application::shared().openURL(url("http://apps.store.test/app/soundpad/id1001?mt=8"));
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Store);
    auto texts = screenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "http://apps.store.test/app/soundpad/id1001?mt=8"), texts.end());
    // A newer address replaces the screen on show.
    Application::shared().openURL(url("http://www.demo.test/"));
    EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Browser);
    // The browser screen took the store screen's place: the app window plus one screen window.
    EXPECT_EQ(Application::shared().windows().size(), 2u);
    EXPECT_TRUE(find<WebView>(phone->screenWindow()));
    EXPECT_FALSE(Application::shared().openURL(url("gopher://old.test/")));
    // All three addresses handed over are counted, the refused gopher one too.
    EXPECT_EQ(phone->openedURLs().size(), 3u);
}

// Addresses from ad responses reach openURL: a scheme the phone has no app
// for opens nothing at all, above all not a page that would run it.
TEST_F(PhoneURLHandlerTest, OtherSchemesOpenNothing)
{
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<script>alert(1)</script>",
                                "adwick-custom://run?cmd=1", "about:blank"}) {
        SCOPED_TRACE(address);
        auto parsed = URL::parse(address);
        if (!parsed)
            continue;  // what does not parse cannot be handed over at all
        EXPECT_FALSE(Application::shared().openURL(*parsed));
        EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::None);
        EXPECT_FALSE(phone->screenWindow());
    }
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST(PhoneMailtoTest, ParsesTheFields)
{
    // %40 in the path decodes to @ and a to= field is appended after a comma; the Subject key
    // matches whatever its case; + stays a plus, not a space; and the pair with no = adds nothing
    // to the fields checked.
    auto draft = PhoneURLHandler::parseMailto(url("mailto:a%40b.test?Subject=x%26y&body=1+1%3D2&to=c@d.test&junk"));
    EXPECT_EQ(draft.to, "a@b.test, c@d.test");
    EXPECT_EQ(draft.subject, "x&y");
    EXPECT_EQ(draft.body, "1+1=2");
    // A decode that fails leaves the field as written.
    auto broken = PhoneURLHandler::parseMailto(url("mailto:?subject=%FF%FE"));
    EXPECT_EQ(broken.subject, "%FF%FE");
}

}  // namespace

// A number longer than the call screen can show whole, or one holding a
// control character, is not dialled, nor asked about.
TEST_F(PhoneURLHandlerTest, TheCallScreenTakesOnlyASaneNumber)
{
    struct Case {
        std::string address;
        bool asks;
    };
    // Cases sit at the edges: exactly maximumNumberDigits digits is asked about and one more is
    // not; a run of dashes one past maximumNumberBytes is refused though it holds no digit;
    // spaces, brackets, commas and # are allowed; an escaped newline and an empty number are
    // refused.
    const Case cases[] = {
        {"tel:" + std::string(PhoneURLHandler::maximumNumberDigits, '5'), true},
        {"tel:+1%20(555)%200123,,4567%23", true},
        {"tel:" + std::string(PhoneURLHandler::maximumNumberDigits + 1, '5'), false},
        {"tel:" + std::string(1500, '5'), false},
        {"tel:" + std::string(100000, '5'), false},
        {"tel:" + std::string(PhoneURLHandler::maximumNumberBytes + 1, '-'), false},
        {"tel:555%0A0123", false},
        {"tel:", false},
    };
    Rect screen = Screen::mainScreen().bounds();
    for (const auto& c : cases) {
        // Only the first 60 characters go in the trace, since some addresses run to 100000.
        SCOPED_TRACE(c.address.substr(0, 60));
        auto parsed = URL::parse(c.address);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(Application::shared().openURL(*parsed), c.asks);
        RunLoop::main().runFor(0.5);
        std::shared_ptr<AlertView> alert;
        for (const auto& window : Application::shared().windows()) {
            if (!alert)
                alert = find<AlertView>(window);
        }
        EXPECT_EQ(bool(alert), c.asks);
        if (!alert)
            continue;
        EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::CallConfirmation);
        // Each button, in screen coordinates, must lie inside the screen: a long number must not
        // push them off.
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            auto button = alert->buttonAtIndex(i);
            EXPECT_TRUE(screen.contains(button->convertRectToView(button->bounds(), nullptr)));
        }
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        RunLoop::main().runFor(0.5);
        // Cancelling hands the key back to the app window before the next case.
        EXPECT_TRUE(appWindow->isKeyWindow());
    }
}

// A landing page closing itself while a phone screen covers it leaves the
// key to the screen; when the screen closes, the key goes back to a window
// still shown, not to the landing page's window that has gone.
TEST_F(PhoneURLHandlerTest, AScreenClosingAfterTheWindowBelowItClosedGivesTheKeyToAWindowShown)
{
    for (const char* address : {"mailto:hello@demo.test", "tel:555-0123"}) {
        SCOPED_TRACE(address);
        auto landing = Window::create(Screen::mainScreen().bounds());
        // Level 1 puts landing above the app window, and it takes the key.
        landing->setWindowLevel(1);
        landing->makeKeyAndVisible();
        ASSERT_TRUE(Application::shared().openURL(url(address)));
        RunLoop::main().runFor(0.5);
        // Hiding landing while the phone screen is over it leaves the app window as the one shown
        // below.
        landing->setHidden(true);
        // Only a tel address stops at the confirmation alert; mailto has gone straight to the
        // draft screen.
        if (phone->currentScreen() == PhoneURLHandler::PhoneScreen::CallConfirmation) {
            std::shared_ptr<AlertView> alert;
            for (const auto& window : Application::shared().windows()) {
                if (!alert)
                    alert = find<AlertView>(window);
            }
            ASSERT_TRUE(alert);
            // Call: the call screen opens with nothing key below it, then ends.
            alert->dismissWithClickedButtonIndex(1, false);
            RunLoop::main().runFor(0.5);
            EXPECT_EQ(phone->currentScreen(), PhoneURLHandler::PhoneScreen::Call);
            EXPECT_TRUE(phone->screenWindow()->isKeyWindow());
        }
        phone->closeScreen();
        EXPECT_TRUE(appWindow->isKeyWindow());
    }
}
