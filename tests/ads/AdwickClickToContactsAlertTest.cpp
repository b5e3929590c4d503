/*
 * Exercises the click-to-contacts alert, which is built from an optional contact value and an
 * optional acquisition URL. create requires a dictionary with a non-empty string organization and
 * otherwise logs why it refuses. The title names the organization, shortened both by size and by
 * line count, while the contact keeps the full name. Pressing Add saves the card at once, with its
 * image, and then fetches the acquisition. The alert and its contact stay alive until that fetch
 * ends.
 */
#include "ads/landing/AdwickClickToContactsAlert.h"

#include "ContactsTestSupport.h"
#include "ads/landing/AdwickContact.h"
#include "platform/ui/Screen.h"

using namespace platform;

namespace {

using AdwickClickToContactsAlertTest = testing_support::ContactsTest;

// Builds a contact with an organization and a work number; with() returns a copy that carries the
// image URL under "image".
Value garage(std::optional<std::string> image = std::nullopt)
{
    auto contact = Value::dictionary({{"organization", "Demo Garage"}, {"phonenums", Value::dictionary({{"work", "555-0142"}})}});
    return image ? contact.with("image", Value(*image)) : contact;
}

}  // namespace

TEST_F(AdwickClickToContactsAlertTest, AsksToAddTheOrganization)
{
    auto alert = AdwickClickToContactsAlert::create(garage(), std::nullopt);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertView()->title(), "Add Demo Garage to your Address Book?");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(1), "Add");
    EXPECT_EQ(alert->contact()->organization(), "Demo Garage");
}

TEST_F(AdwickClickToContactsAlertTest, NoContactOrNoOrganizationNoAlert)
{
    // A string or an array is not contact information. A dictionary whose organization is absent,
    // not a string, or empty gets the organization line instead.
    struct Case {
        std::optional<Value> contact;
        const char* line;
    } cases[] = {
        {std::nullopt, "No contact information in click response."},
        {Value("a string"), "No contact information in click response."},
        {Value::array({garage()}), "No contact information in click response."},
        {Value::dictionary({{"note", "x"}}), "No organization name in the contact information in click response."},
        {Value::dictionary({{"organization", 42}}), "No organization name in the contact information in click response."},
        {Value::dictionary({{"organization", ""}}), "No organization name in the contact information in click response."},
    };
    for (const auto& c : cases) {
        logged.clear();
        EXPECT_FALSE(AdwickClickToContactsAlert::create(c.contact, std::string(trackingHost) + "/acquire/x"));
        EXPECT_EQ(log(), std::vector<std::string> {c.line});
    }
    // No refused alert fetches its acquisition URL.
    EXPECT_TRUE(sandbox.requestsTo("/acquire/x").empty());
}

TEST_F(AdwickClickToContactsAlertTest, CancelAddsAndFetchesNothing)
{
    std::weak_ptr<AdwickClickToContactsAlert> weakAlert;
    std::shared_ptr<AlertView> alertView;
    {
        auto alert = AdwickClickToContactsAlert::create(garage(std::string(staticHost) + "/static/iphone/img/contact.png"),
                                                        std::string(trackingHost) + "/acquire/04-contact-text");
        weakAlert = alert;
        alertView = alert->alertView();
        alert->show();
    }
    ASSERT_FALSE(weakAlert.expired());
    EXPECT_TRUE(alertView->isVisible());
    // The cancel index comes from the view rather than a fixed number.
    pressButton(*alertView, alertView->cancelButtonIndex());
    EXPECT_TRUE(weakAlert.expired());
    // Running the loop a little longer gives any late fetch time to show up.
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(cardsOf("Demo Garage").empty());
    // An entirely empty request log means Cancel fetched neither the image nor the acquisition.
    EXPECT_TRUE(sandbox.server().requestLog().entriesMatching([](const auto&) { return true; }).empty());
}

TEST_F(AdwickClickToContactsAlertTest, AddSavesTheCardThenRecordsTheAcquisition)
{
    std::weak_ptr<AdwickClickToContactsAlert> weakAlert;
    std::weak_ptr<AdwickContact> weakContact;
    std::shared_ptr<AlertView> alertView;
    {
        auto alert = AdwickClickToContactsAlert::create(garage(std::string(staticHost) + "/static/iphone/img/contact.png"),
                                                        std::string(trackingHost) + "/acquire/04-contact-text");
        weakAlert = alert;
        weakContact = alert->contact();
        alertView = alert->alertView();
        alert->show();
    }
    pressButton(*alertView, 1);
    // The card is saved when Add is tapped, before the acquisition fetch completes.
    ASSERT_EQ(cardsOf("Demo Garage").size(), 1u) << "saved as soon as Add is tapped";
    // The alert and its contact are released only after the acquisition fetch ends.
    ASSERT_TRUE(waitFor([&] { return weakAlert.expired() && weakContact.expired(); }));
    EXPECT_EQ(sandbox.requestsTo("/acquire/04-contact-text").size(), 1u);
    auto cards = cardsOf("Demo Garage");
    ASSERT_EQ(cards.size(), 1u);
    // The saved card carries image data from the contact's image URL.
    EXPECT_TRUE(cards[0]->imageData());
    EXPECT_TRUE(logLinesContaining("Failed").empty());
}

TEST_F(AdwickClickToContactsAlertTest, AFailedAcquisitionIsLoggedAndTheCardStays)
{
    // With the acquisition answering 404, exactly one failure line is logged, and the saved card
    // is not removed.
    sandbox.server().faults().set("/acquire/broken", {.status = 404});
    std::weak_ptr<AdwickClickToContactsAlert> weakAlert;
    std::shared_ptr<AlertView> alertView;
    {
        auto alert = AdwickClickToContactsAlert::create(garage(), std::string(trackingHost) + "/acquire/broken");
        weakAlert = alert;
        alertView = alert->alertView();
        alert->show();
    }
    pressButton(*alertView, 1);
    ASSERT_TRUE(waitFor([&] { return weakAlert.expired(); }));
    EXPECT_EQ(logLinesContaining("acquisition"), std::vector<std::string> {"Failed to record click-to-contacts acquisition."});
    EXPECT_EQ(cardsOf("Demo Garage").size(), 1u);
}

TEST_F(AdwickClickToContactsAlertTest, WithoutAcquisitionTheAlertGoesAtOnce)
{
    std::weak_ptr<AdwickClickToContactsAlert> weakAlert;
    std::shared_ptr<AlertView> alertView;
    {
        auto alert = AdwickClickToContactsAlert::create(garage(), std::nullopt);
        weakAlert = alert;
        alertView = alert->alertView();
        alert->show();
    }
    pressButton(*alertView, 1);
    // Without an acquisition URL, the alert is released during the press itself, with no waiting.
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_EQ(cardsOf("Demo Garage").size(), 1u);
}

TEST_F(AdwickClickToContactsAlertTest, AnAlertTakenAwayWithoutATapAddsNothing)
{
    std::weak_ptr<AdwickClickToContactsAlert> weakAlert;
    {
        auto alert = AdwickClickToContactsAlert::create(garage(), std::nullopt);
        weakAlert = alert;
        alert->show();
        RunLoop::main().runFor(ControlStyle::PresentDuration);
        // A programmatic dismissal naming the Add index is not a tap, so no card is saved.
        alert->alertView()->dismissWithClickedButtonIndex(1, false);
    }
    RunLoop::main().runFor(1.0);
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_TRUE(cardsOf("Demo Garage").empty());
}

TEST_F(AdwickClickToContactsAlertTest, TextsAreLocalized)
{
    useFrenchTexts();
    auto alert = AdwickClickToContactsAlert::create(garage(), std::nullopt);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertView()->title(), "Ajouter Demo Garage à vos contacts ?");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(0), "Annuler");
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(1), "Ajouter");
}

TEST_F(AdwickClickToContactsAlertTest, AHugeNameIsShortenedInTheTitleOnly)
{
    // Repeats a multibyte word until the name passes 100000 bytes.
    std::string name;
    while (name.size() < 100000)
        name += "Ünïcødé ";
    auto alert = AdwickClickToContactsAlert::create(Value::dictionary({{"organization", name}}), std::nullopt);
    ASSERT_TRUE(alert);
    const std::string& title = alert->alertView()->title();
    // The title stays under 400 bytes and keeps the name's beginning, with an ellipsis before the
    // fixed ending; the contact's organization still holds the whole name.
    EXPECT_LT(title.size(), 400u);
    EXPECT_TRUE(title.starts_with("Add Ünïcødé Ünïcødé"));
    EXPECT_NE(title.find("\u2026 to your Address Book?"), std::string::npos);
    EXPECT_EQ(alert->contact()->organization(), name);
}

// A name of many line breaks fits in the bytes allowed but not on the screen:
// the title keeps a few lines, and both buttons stay where a finger reaches.
TEST_F(AdwickClickToContactsAlertTest, ANameOfManyLinesIsShortenedToAFewLines)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // At most four lines of the name are kept, and an ellipsis ends the fourth. CRLF counts as one
    // break. For "G" followed by 250 newlines, the lines "G" and three empty ones are kept, so the
    // ellipsis follows the third newline.
    const Case cases[] = {
        {"Demo\nGarage", "Demo\nGarage"},
        {"a\nb\nc\nd", "a\nb\nc\nd"},
        {"a\nb\nc\nd\ne", "a\nb\nc\nd\u2026"},
        {"a\r\nb\r\nc\r\nd\r\ne", "a\r\nb\r\nc\r\nd\u2026"},
        {"G" + std::string(250, '\n'), "G\n\n\n\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto alert = AdwickClickToContactsAlert::create(Value::dictionary({{"organization", c.name}}), std::nullopt);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertView()->title(), "Add " + c.shown + " to your Address Book?");
        EXPECT_EQ(alert->contact()->organization(), c.name);
        // Each button is checked once the alert is fully presented.
        alert->show();
        RunLoop::main().runFor(ControlStyle::PresentDuration);
        Rect screen = Screen::mainScreen().bounds();
        for (int i = 0; i < 2; ++i) {
            auto button = alert->alertView()->buttonAtIndex(i);
            // Converting to a nil view gives the button's frame in window coordinates, which must
            // lie inside the main screen's bounds.
            EXPECT_TRUE(screen.contains(button->convertRectToView(button->bounds(), nullptr)));
        }
        // Dismissing with Cancel, without animation, and running the loop clears each alert away
        // before the next case.
        alert->alertView()->dismissWithClickedButtonIndex(0, false);
        RunLoop::main().runFor(1.0);
    }
}
