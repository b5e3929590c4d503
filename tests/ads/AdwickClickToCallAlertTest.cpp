/*
 * Exercises the click-to-call alert, which is built from an optional phone URL and an optional
 * acquisition URL. create refuses a missing or empty number with a log line. Otherwise it titles
 * the alert with the bare number. asksBeforeCalling decides from the system version whether the
 * alert is shown or the call goes straight to the platform. When an acquisition URL is given, it
 * is fetched before the tel URL is opened, whether the fetch succeeds or not. The alert keeps
 * itself alive until it has called, been answered or been taken away.
 */
#include "ads/landing/AdwickClickToCallAlert.h"

#include "ContactsTestSupport.h"

using namespace platform;

namespace {

using AdwickClickToCallAlertTest = testing_support::ContactsTest;

// Collects the absolute string of every URL the fixture's handler was asked to open, in order, so
// tests compare plain strings.
std::vector<std::string> opened(const SystemURLHandler& handler)
{
    std::vector<std::string> urls;
    for (const auto& url : handler.openedURLs())
        urls.push_back(url.absoluteString());
    return urls;
}

// A parse failure is reported as a test failure naming the text, yet the empty optional is still
// returned so create sees it.
std::optional<URL> phone(std::string_view text)
{
    auto url = URL::parse(text);
    EXPECT_TRUE(url) << text;
    return url;
}

}  // namespace

TEST_F(AdwickClickToCallAlertTest, TitleShowsTheBareNumber)
{
    // With "//", without it, and with "//" inside the number, the title shows 555-0123, so slashes
    // are dropped from the shown number while the URL keeps its spelling.
    for (const char* address : {"tel://555-0123", "tel:555-0123", "tel:5//55-0123"}) {
        auto alert = AdwickClickToCallAlert::create(phone(address), std::nullopt);
        ASSERT_TRUE(alert) << address;
        EXPECT_EQ(alert->alertView()->title(), "Call 555-0123?") << address;
        EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(1), "Call");
        EXPECT_EQ(alert->phoneNumberURL().absoluteString(), address);
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(AdwickClickToCallAlertTest, NoNumberNoAlert)
{
    // A missing phone URL and a tel URL with nothing after the scheme are both refused, each with
    // its own log line.
    EXPECT_FALSE(AdwickClickToCallAlert::create(std::nullopt, "http://clicks.adwick.test/acquire/x"));
    EXPECT_FALSE(AdwickClickToCallAlert::create(phone("tel://"), std::nullopt));
    EXPECT_FALSE(AdwickClickToCallAlert::create(phone("tel:"), std::nullopt));
    EXPECT_EQ(log(), (std::vector<std::string> {"No phone number in click response.", "Empty phone number in click response.",
                                                "Empty phone number in click response."}));
    // A refused alert never fetches its acquisition URL.
    EXPECT_TRUE(sandbox.requestsTo("/acquire/x").empty());
}

TEST_F(AdwickClickToCallAlertTest, AsksOnlyBeforeVersion3)
{
    // Only a leading number below 3 asks first; an empty or non-numeric version also asks, so an
    // unreadable version counts as an older system.
    struct Case {
        const char* version;
        bool asks;
    } cases[] = {{"2.2.1", true}, {"2", true}, {"3.0", false}, {"3", false}, {"6.1.0", false}, {"10.4", false}, {"", true}, {"beta", true}};
    for (const auto& c : cases)
        EXPECT_EQ(AdwickClickToCallAlert::asksBeforeCalling(c.version), c.asks) << c.version;
}

// This system is past version 3: no question, the call goes straight to the
// platform, whose call screen is what asks the user.
TEST_F(AdwickClickToCallAlertTest, PlacesTheCallThroughThePlatformAfterTheAcquisition)
{
    // The weak pointer watches the alert's lifetime without holding it, showing whether it keeps
    // itself alive after the scope ends.
    std::weak_ptr<AdwickClickToCallAlert> weakAlert;
    {
        auto alert = AdwickClickToCallAlert::create(phone("tel://555-0123"), std::string(trackingHost) + "/acquire/03-call-text");
        weakAlert = alert;
        alert->showOrCall();
        EXPECT_FALSE(alert->alertView()->isVisible());
    }
    // The last outside reference is gone here, yet nothing has been opened and the alert still
    // lives: it holds itself through the acquisition fetch.
    EXPECT_TRUE(opened(*urlHandler).empty()) << "the call waits for the acquisition fetch";
    ASSERT_FALSE(weakAlert.expired());
    // The alert is released only once the fetch has finished and the call has been handed to the
    // handler.
    ASSERT_TRUE(waitFor([&] { return weakAlert.expired(); }));
    EXPECT_EQ(opened(*urlHandler), std::vector<std::string> {"tel://555-0123"});
    EXPECT_EQ(sandbox.requestsTo("/acquire/03-call-text").size(), 1u);
    EXPECT_TRUE(log().size() == 1 && log()[0].find("tel://555-0123") != std::string::npos) << "only the handler's own line";
}

TEST_F(AdwickClickToCallAlertTest, AFailedAcquisitionStillPlacesTheCall)
{
    // Both cases fail differently: the server answers 500 for the first, and the second cannot be
    // fetched at all.
    sandbox.server().faults().set("/acquire/broken", {.status = 500});
    for (std::string acquisition : {std::string(trackingHost) + "/acquire/broken", std::string("not a url")}) {
        // Clearing the log per case lets each case count exactly one failure line.
        logged.clear();
        std::weak_ptr<AdwickClickToCallAlert> weakAlert;
        {
            auto alert = AdwickClickToCallAlert::create(phone("tel:555-0100"), acquisition);
            weakAlert = alert;
            // Version 3.1 is past 3, so no alert shows and the call follows the failed
            // acquisition.
            alert->showOrCallOnSystemVersion("3.1");
        }
        ASSERT_TRUE(waitFor([&] { return weakAlert.expired(); })) << acquisition;
        EXPECT_EQ(logLinesContaining("Failed to record click-to-call acquisition."), std::vector<std::string> {"Failed to record click-to-call acquisition."});
    }
    // One call per case: a failed acquisition never blocks the call.
    EXPECT_EQ(opened(*urlHandler), (std::vector<std::string> {"tel:555-0100", "tel:555-0100"}));
}

TEST_F(AdwickClickToCallAlertTest, WithoutAcquisitionTheCallIsPlacedAtOnce)
{
    std::weak_ptr<AdwickClickToCallAlert> weakAlert;
    {
        auto alert = AdwickClickToCallAlert::create(phone("tel://555-0123"), std::nullopt);
        weakAlert = alert;
        alert->showOrCall();
    }
    // Without an acquisition URL there is nothing to wait for, so the alert is already gone when
    // the scope ends.
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_EQ(opened(*urlHandler), std::vector<std::string> {"tel://555-0123"});
}

TEST_F(AdwickClickToCallAlertTest, OnOlderSystemsTheAlertAsksFirst)
{
    // Button 0 is Cancel and button 1 is Call.
    for (int button : {0, 1}) {
        std::weak_ptr<AdwickClickToCallAlert> weakAlert;
        std::shared_ptr<AlertView> alertView;
        {
            auto alert = AdwickClickToCallAlert::create(phone("tel://555-0123"), std::nullopt);
            weakAlert = alert;
            alertView = alert->alertView();
            alert->showOrCallOnSystemVersion("2.2.1");
        }
        ASSERT_FALSE(weakAlert.expired()) << "a shown alert keeps itself";
        EXPECT_TRUE(alertView->isVisible());
        EXPECT_TRUE(opened(*urlHandler).empty()) << "nothing before the answer";
        // Either answer hides the view and releases the alert.
        pressButton(*alertView, button);
        EXPECT_TRUE(weakAlert.expired()) << "released after button " << button;
        EXPECT_FALSE(alertView->isVisible());
    }
    // Cancel placed nothing; Call placed one call.
    EXPECT_EQ(opened(*urlHandler), std::vector<std::string> {"tel://555-0123"});
}

TEST_F(AdwickClickToCallAlertTest, AnAlertTakenAwayWithoutATapCallsNobody)
{
    std::weak_ptr<AdwickClickToCallAlert> weakAlert;
    {
        auto alert = AdwickClickToCallAlert::create(phone("tel://555-0123"), std::string(trackingHost) + "/acquire/x");
        weakAlert = alert;
        alert->showOrCallOnSystemVersion("2.0");
        // Waiting out the present animation makes sure the alert is fully shown before it is taken
        // away.
        RunLoop::main().runFor(ControlStyle::PresentDuration);
        // A programmatic dismissal naming the Call index is not a tap: it must neither call nor
        // fetch the acquisition, yet it still releases the alert.
        alert->alertView()->dismissWithClickedButtonIndex(1, false);
    }
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_TRUE(opened(*urlHandler).empty());
    EXPECT_TRUE(sandbox.requestsTo("/acquire/x").empty());
}

TEST_F(AdwickClickToCallAlertTest, TextsAreLocalized)
{
    // Switching the fixture to French texts shows that the title and both button titles come from
    // localized strings.
    useFrenchTexts();
    auto alert = AdwickClickToCallAlert::create(phone("tel://555-0123"), std::nullopt);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertView()->title(), "Appeler le 555-0123 ?");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(0), "Annuler");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(1), "Appeler");
}
