/*
 * Tests the canvas web view's static helpers and how it handles commands. The query parser turns a
 * query string into a dictionary. The canvas address gets "#sdk" appended to whatever absolute
 * string it is given. The callback script embeds its two arguments as escaped string literals. The
 * command test puts a ClosingController on screen so that its modal window is key, and wires it in
 * as the canvas's controller and dismiss selector. It then checks that engine-initiated
 * navigations to adwick addresses never load and never act, while performCommand, the tap path,
 * either opens a launch target through the system URL handler or calls the dismiss selector.
 */
#include "ads/landing/AdwickCanvasWebView.h"

#include "AdsTestEnvironment.h"
#include "ManualClockScope.h"

#include "ads/landing/AdwickModalViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using Dictionary = std::map<std::string, std::string>;

// The table fixes the parser's rules. A piece with no "=" or with an empty key is dropped, and the
// first "=" splits key from value. A later duplicate key wins, and "+" stays literal. A piece
// whose escapes are malformed, or decode to non-ASCII bytes, is skipped while its neighbours
// survive. For "%41%3D=%26" the split happens on the raw "=" before decoding, so the key decodes
// to "A=" and the value to "&".
TEST(AdwickCanvasQueryTest, DecodesPiecesAndSkipsWhatDoesNotDecode)
{
    struct Case {
        const char* query;
        Dictionary expected;
    } cases[] = {
        {"", {}},
        {"a=1&b&=c&d=", {{"a", "1"}, {"d", ""}}},
        {"k=a%20b=c", {{"k", "a b=c"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a==b", {{"a", "=b"}}},
        {"&&&", {}},
        {"%41%3D=%26", {{"A=", "&"}}},
        {"url=http%3A%2F%2Fwww.demo.test%2F%3Fq%3D1%26r%3D2", {{"url", "http://www.demo.test/?q=1&r=2"}}},
        // Plus signs are not spaces in these addresses.
        {"q=a+b", {{"q", "a+b"}}},
        // Escapes that do not decode as ASCII spoil only their own piece.
        {"bad=%ZZ&ok=1", {{"ok", "1"}}},
        {"bad=%&ok=1", {{"ok", "1"}}},
        {"caf%C3%A9=1&ok=2", {{"ok", "2"}}},
        {"name=caf%C3%A9&ok=2", {{"ok", "2"}}},
        {"nul=%00", {{"nul", std::string(1, '\0')}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickCanvasWebView::dictionaryWithQueryString(c.query), c.expected) << c.query;
}

TEST(AdwickCanvasAddressTest, SdkIsAppendedToTheAbsoluteAddress)
{
    testing_support::AdsTestEnvironment::shared();
    auto canvas = AdwickCanvasWebView::create({0, 0, 320, 295});
    // "#sdk" is appended to the string exactly as absoluteString keeps it. Case and escapes are
    // not normalised, and an existing fragment gets a second one. With no URL the result is just
    // "#sdk".
    struct Case {
        std::optional<std::string> address;
        const char* canvasUrl;
    } cases[] = {
        {"http://www.demo.test/gallery.html", "http://www.demo.test/gallery.html#sdk"},
        {"http://www.demo.test", "http://www.demo.test#sdk"},
        {"HTTP://WWW.Demo.test/A?b=%20#top", "HTTP://WWW.Demo.test/A?b=%20#top#sdk"},
        {"x:", "x:#sdk"},
        {std::nullopt, "#sdk"},
    };
    for (const auto& c : cases) {
        std::optional<URL> url;
        if (c.address) {
            url = URL::parse(*c.address);
            ASSERT_TRUE(url) << *c.address;
        }
        canvas->setCanvasUrl(url);
        EXPECT_EQ(canvas->canvasUrl(), c.canvasUrl);
    }
    // The page address is fixed and does not depend on the canvas URL set above.
    EXPECT_EQ(AdwickCanvasWebView::canvasPageURL().absoluteString(), "http://static.adwick.test/static/iphone/canvas.html");
}

// Records the canvas's requests to close.
class ClosingController : public AdwickModalViewController {
public:
    // The canvas calls this through the dismiss selector, and counting the calls lets each case
    // check how many closes a command caused.
    void close() { ++closes; }
    int closes = 0;
};

TEST(AdwickCanvasCommandTest, CommandsAreNeverLoadedAndOnlyTwoHostsAct)
{
    testing_support::AdsTestEnvironment::shared();
    testing_support::ManualClockScope clock;
    Application::shared().resetForTesting();
    // A controller on screen, so that its canvas is in front of the user.
    auto controller = std::make_shared<ClosingController>();
    // With TransitionNone, running the loop for 0.41 s lets the controller's window become key.
    // The tail of this test shows that a canvas whose controller is not key launches nothing.
    controller->commandeerScreenFromAdView(View::create({0, 412, 320, 48}), AdwickModalViewController::TransitionNone);
    RunLoop::main().runFor(0.41);
    ASSERT_TRUE(controller->isKeyWindow());
    auto canvas = AdwickCanvasWebView::create({0, 0, 320, 295});
    canvas->setController(controller);
    // The member pointer is cast to the canvas's DismissSelector type, and the canvas invokes it
    // on the controller for a close command.
    canvas->setDismissSelector(static_cast<AdwickCanvasWebView::DismissSelector>(&ClosingController::close));
    // Only the lowercase "adwick" scheme counts as a command, and every such address is refused
    // for loading. A "launch" host opens its url parameter only when that parameter decodes and
    // parses as an address. "closecanvas" closes once whatever its query holds. Other hosts, a
    // missing "//", an empty, unparsable or non-ASCII url, and every command after a close do
    // nothing.
    struct Case {
        const char* address;
        bool loads;
        const char* opens;  // what the phone is asked to open
        int closes;
    } cases[] = {
        {"http://www.demo.test/gallery.html", true, nullptr, 0},
        {"about:blank", true, nullptr, 0},
        {"tel:555-0123", true, nullptr, 0},
        // The comparison of the scheme is exact.
        {"ADWICK://closecanvas", true, nullptr, 0},
        {"adwick://launch?url=http%3A%2F%2Fwww.demo.test%2Fpage1.html", false, "http://www.demo.test/page1.html", 0},
        {"adwick://launch?x=1&url=tel%3A555-0123&y", false, "tel:555-0123", 0},
        {"adwick://launch", false, nullptr, 0},
        {"adwick://launch?url=", false, nullptr, 0},
        {"adwick://launch?url=not%20an%20address", false, nullptr, 0},
        {"adwick://launch?url=http%3A%2F%2Fwww.demo.test%2F%25ZZ", false, nullptr, 0},
        {"adwick://launch?url=http%3A%2F%2Fcaf%C3%A9.test%2F", false, nullptr, 0},
        {"adwick://LAUNCH?url=http%3A%2F%2Fwww.demo.test%2F", false, nullptr, 0},
        {"adwick://close", false, nullptr, 0},
        {"adwick:launch?url=http%3A%2F%2Fwww.demo.test%2F", false, nullptr, 0},
        {"adwick://", false, nullptr, 0},
        {"adwick://closecanvas?url=http%3A%2F%2Fwww.demo.test%2F", false, nullptr, 1},
        // Once asked to close, the page commands nothing more.
        {"adwick://closecanvas", false, nullptr, 0},
        {"adwick://launch?url=http%3A%2F%2Fwww.demo.test%2F", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        // This is a reference to the handler's list, so its size grows as the canvas opens
        // addresses. Each case compares against the size it had before.
        auto& opened = Application::shared().systemURLHandler()->openedURLs();
        size_t openedBefore = opened.size();
        int closesBefore = controller->closes;
        auto request = URLRequest::fromString(c.address);
        ASSERT_TRUE(request.url()) << c.address;
        // Asked by the engine about a navigation nobody tapped (a frame, a
        // timer): loaded or not, it commands nothing.
        ASSERT_FALSE(canvas->decidingTrustedNavigation());
        // Other marks a navigation the user did not start. The checks that follow show that
        // deciding on it opens and closes nothing, whatever the answer.
        EXPECT_EQ(canvas->shouldStartLoadWithRequest(*canvas, request, WebViewNavigationType::Other), c.loads) << c.address;
        EXPECT_EQ(opened.size(), openedBefore) << c.address;
        EXPECT_EQ(controller->closes, closesBefore) << c.address;
        // As a tap sends it.
        if (!c.loads)
            canvas->performCommand(*request.url());
        if (c.opens) {
            ASSERT_EQ(opened.size(), openedBefore + 1) << c.address;
            EXPECT_EQ(opened.back().absoluteString(), c.opens);
        } else {
            EXPECT_EQ(opened.size(), openedBefore) << c.address;
        }
        EXPECT_EQ(controller->closes - closesBefore, c.closes) << c.address;
    }
    // What the parser cannot read is no command and does not load either.
    auto unreadable = URLRequest::fromString("http://exa mple.test/");
    // An address the parser rejects has no URL, and the canvas refuses to load it rather than
    // passing it on.
    ASSERT_FALSE(unreadable.url());
    EXPECT_FALSE(canvas->shouldStartLoadWithRequest(*canvas, unreadable, WebViewNavigationType::Other));

    // A canvas behind another window, or without a controller, launches nothing.
    auto fresh = AdwickCanvasWebView::create({0, 0, 320, 295});
    fresh->setController(controller);
    const auto launch = URLRequest::fromString("adwick://launch?url=http%3A%2F%2Fwww.demo.test%2F");
    // First a different window holds the key. Then the controller's window is key again but the
    // canvas has no controller. Neither launch opens anything, so the total stays at the two opens
    // from the table.
    auto front = Window::create(Screen::mainScreen().bounds());
    front->makeKeyAndVisible();
    fresh->performCommand(*launch.url());
    fresh->setController({});
    controller->modalWindow()->makeKeyAndVisible();
    fresh->performCommand(*launch.url());
    EXPECT_EQ(Application::shared().systemURLHandler()->openedURLs().size(), 2u);

    // Closing the controller and running for a second lets its window go before the application is
    // reset.
    controller->relinquishScreen();
    RunLoop::main().runFor(1);
    Application::shared().resetForTesting();
}

TEST(AdwickCanvasScriptTest, TheCallbackGetsTwoStringLiterals)
{
    EXPECT_EQ(AdwickCanvasWebView::callbackScript("http://x.test/#sdk", "Demo"), "cb(\"http://x.test/#sdk\", \"Demo\")");
    // The quote that would end the literal, and script that would follow it, stay inside.
    std::string hostile = AdwickCanvasWebView::callbackScript("x#sdk", "'); alert(1); ('\"</script>");
    EXPECT_EQ(hostile, "cb(\"x#sdk\", \"\\u0027); alert(1); (\\u0027\\u0022\\u003c/script\\u003e\")");
}

}  // namespace
