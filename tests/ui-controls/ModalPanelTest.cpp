/*
 * Tests alerts and action sheets: how their button indices are ordered, and how a shown alert gets
 * its own key window at alert level and stays alive until dismissed. It also checks how taps and
 * dismissals from code reach the delegate, and that panels keep every button on screen however
 * long their text. One recorder implements both delegate interfaces and logs clicks and dismissals
 * as strings, so each test checks the exact sequence.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ActionSheet.h"
#include "platform/ui/controls/ActionSheetDelegate.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/AlertViewDelegate.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/Toolbar.h"

#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    // Clicks and dismissals are logged separately: a tap produces both, while a dismissal from
    // code produces only the second.
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { events.push_back("clicked " + std::to_string(index)); }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override { events.push_back("dismissed " + std::to_string(index)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { events.push_back("clicked " + std::to_string(index)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override
    {
        events.push_back("dismissed " + std::to_string(index));
    }
    std::vector<std::string> events;
};

// Reads the titles by index from 0 up to the panel's button count, giving the index order the
// panel uses.
std::vector<std::string> titles(const ModalPanel& panel)
{
    std::vector<std::string> result;
    for (int i = 0; i < panel.numberOfButtons(); ++i)
        result.push_back(panel.buttonTitleAtIndex(i));
    return result;
}

using ModalPanelTest = ControlsTest;

TEST_F(ModalPanelTest, AlertButtonsAreIndexedCancelFirst)
{
    // The cancel title takes index 0, ahead of the other titles.
    auto withCancel = AlertView::create("About", "Have fun", {}, "Ok", {"More", "Rate"});
    EXPECT_EQ(titles(*withCancel), (std::vector<std::string> {"Ok", "More", "Rate"}));
    EXPECT_EQ(withCancel->cancelButtonIndex(), 0);
    // A button added later goes after the three given, at index 3.
    EXPECT_EQ(withCancel->addButtonWithTitle("Later"), 3);

    auto withoutCancel = AlertView::create("Title", "", {}, std::nullopt, {"A", "B"});
    EXPECT_EQ(titles(*withoutCancel), (std::vector<std::string> {"A", "B"}));
    // An index of -1 stands for no cancel button.
    EXPECT_EQ(withoutCancel->cancelButtonIndex(), -1);
}

TEST_F(ModalPanelTest, ShownAlertLivesOnItsOwnUntilAButtonDismissesIt)
{
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<AlertView> weakAlert;
    {
        auto alert = AlertView::create("Whoops", "That page could not be loaded.", recorder, "Cancel", {"Retry", "Report"});
        weakAlert = alert;
        alert->show();
    }
    auto alert = weakAlert.lock();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->isVisible());
    auto alertWindow = alert->window();
    ASSERT_TRUE(alertWindow);
    EXPECT_EQ(Application::shared().keyWindow(), alertWindow);
    EXPECT_EQ(Application::shared().windows().back(), alertWindow);
    // The alert is put in a separate window that becomes key, sits last in the window list and has
    // alert level.
    EXPECT_EQ(alertWindow->windowLevel(), Window::LevelAlert);
    // Three buttons stack with the cancel button at the bottom.
    EXPECT_GT(alert->buttonAtIndex(0)->frame().y(), alert->buttonAtIndex(2)->frame().y());
    EXPECT_GT(alert->buttonAtIndex(2)->frame().y(), alert->buttonAtIndex(1)->frame().y());
    // The screen under the alert takes no touches.
    EXPECT_EQ(Application::shared().hitTest({10, 10})->window(), alertWindow);

    // Waits out the presentation so the tap lands on the buttons in their final place.
    advance(ControlStyle::PresentDuration);
    Point report = centerOnScreen(*alert->buttonAtIndex(2));
    // The test drops its own references before tapping, so the expiry check below sees only what
    // the panel holds itself.
    alert.reset();
    alertWindow.reset();
    tap(report);
    // The click reaches the delegate at once; the dismissal follows only after the dismiss
    // duration has passed.
    EXPECT_EQ(recorder->events, std::vector<std::string> {"clicked 2"});
    advance(ControlStyle::DismissDuration + 0.05);
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"clicked 2", "dismissed 2"}));
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_EQ(Application::shared().keyWindow(), window);
    // After dismissal only the fixture's window remains, and it is key again.
    EXPECT_EQ(Application::shared().windows().size(), 1u);
}

TEST_F(ModalPanelTest, TwoAlertButtonsStandSideBySideWithCancelOnTheLeft)
{
    auto recorder = std::make_shared<Recorder>();
    // With one cancel and one other button, the two buttons share a row.
    auto alert = AlertView::create("Call", "555-0100", recorder, "Cancel", {"Call"});
    alert->show();
    advance(ControlStyle::PresentDuration);
    auto cancel = alert->buttonAtIndex(0), call = alert->buttonAtIndex(1);
    EXPECT_EQ(cancel->frame().y(), call->frame().y());
    EXPECT_LT(cancel->frame().x(), call->frame().x());
    tap(centerOnScreen(*cancel));
    advance(0.5);
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"clicked 0", "dismissed 0"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ModalPanelTest, DismissingFromCodeTellsOfTheDismissalOnly)
{
    auto recorder = std::make_shared<Recorder>();
    auto alert = AlertView::create("Title", "Message", recorder, "Ok");
    alert->show();
    // Without animation the dismissal callback arrives immediately, and no click is reported.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(recorder->events, std::vector<std::string> {"dismissed 0"});
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(Application::shared().keyWindow(), window);
}

TEST_F(ModalPanelTest, ActionSheetIndexesDestructiveThenOthersThenCancel)
{
    // Destructive comes first, then the others as given, then cancel last, whereas an alert puts
    // cancel first.
    auto sheet = ActionSheet::create("", {}, "Cancel", "Delete", {"Open in Browser", "Email link"});
    EXPECT_EQ(titles(*sheet), (std::vector<std::string> {"Delete", "Open in Browser", "Email link", "Cancel"}));
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);

    // Without a destructive title the others start at 0 and cancel moves to index 2.
    auto plain = ActionSheet::create("", {}, "Cancel", std::nullopt, {"Open in Browser", "Email link"});
    EXPECT_EQ(titles(*plain), (std::vector<std::string> {"Open in Browser", "Email link", "Cancel"}));
    EXPECT_EQ(plain->destructiveButtonIndex(), -1);
    EXPECT_EQ(plain->cancelButtonIndex(), 2);
}

TEST_F(ModalPanelTest, ActionSheetSlidesUpFromTheToolbarAndReportsTheTappedIndex)
{
    auto toolbar = Toolbar::create({0, 436, 320, 44});
    window->addSubview(toolbar);
    auto recorder = std::make_shared<Recorder>();
    auto sheet = ActionSheet::create("", recorder, "Cancel", std::nullopt, {"Open in Browser", "Email link"});
    sheet->showFromToolbar(toolbar);
    // The model frame is final at once, with its bottom at 480, while the presentation layer
    // animates toward it.
    EXPECT_EQ(sheet->frame().maxY(), 480);
    // On screen it starts below the bottom edge and rises.
    EXPECT_GE(sheet->layer().presentation().frame().y(), 479);
    advance(ControlStyle::PresentDuration / 2);
    EXPECT_LT(sheet->layer().presentation().frame().y(), 480);
    // Halfway through, the on-screen frame lies between its starting point and its final place.
    EXPECT_GT(sheet->layer().presentation().frame().y(), sheet->frame().y());
    // After a further full presentation length (1.5 in total), the presentation frame equals the
    // model frame.
    advance(ControlStyle::PresentDuration);
    EXPECT_EQ(sheet->layer().presentation().frame(), sheet->frame());

    // Index 1 is "Email link", the second of the other buttons, since this sheet has no
    // destructive button.
    tap(centerOnScreen(*sheet->buttonAtIndex(1)));
    advance(ControlStyle::DismissDuration + 0.05);
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"clicked 1", "dismissed 1"}));
    EXPECT_FALSE(sheet->isVisible());
}

}  // namespace

// However long its texts, a panel shows every button on the screen, where a
// finger reaches it.
TEST_F(ModalPanelTest, PanelsWithTextsTallerThanTheScreenKeepTheirButtonsOnIt)
{
    // 250 line breaks, 1500 digits and 400 words, each of which yields text far taller than the
    // screen.
    std::string lineBreaks(250, '\n');
    std::string digits(1500, '5');
    std::string words;
    for (int n = 0; n < 400; ++n)
        words += "word ";
    struct Case {
        std::string title;
        std::string message;
        std::vector<std::string> others;
    };
    // The cases push the height through the title, the message or both, the last one with 100,000
    // characters in each. Each case has cancel at index 0 plus one to three others.
    const Case cases[] = {
        {"Add " + lineBreaks + " to your Address Book?", "", {"Add"}},
        {digits, "", {"Call"}},
        {"Title", words + lineBreaks + words, {"One", "Two", "Three"}},
        {words, words, {"Ok"}},
        {std::string(100000, '5'), std::string(100000, '\n'), {"Call"}},
    };
    Rect screen = Screen::mainScreen().bounds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.substr(0, 20) + " / " + std::to_string(c.message.size()));
        auto recorder = std::make_shared<Recorder>();
        auto alert = AlertView::create(c.title, c.message, recorder, "Cancel", c.others);
        alert->show();
        advance(ControlStyle::PresentDuration);
        // Passing no target view converts the panel's bounds into screen points, so they can be
        // compared with the screen rectangle.
        Rect panel = alert->convertRectToView(alert->bounds(), nullptr);
        EXPECT_TRUE(screen.contains(panel)) << panel.y() << " + " << panel.height();
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            Rect button = alert->buttonAtIndex(i)->convertRectToView(alert->buttonAtIndex(i)->bounds(), nullptr);
            EXPECT_TRUE(screen.contains(button)) << alert->buttonTitleAtIndex(i) << " at " << button.y();
        }
        // Rendering at scale 1 must still succeed with such long texts.
        ASSERT_TRUE(Compositor(1).renderScreen());
        // Taps cancel, index 0, to close each alert before the next case; half a second later both
        // callbacks must be logged.
        tap(centerOnScreen(*alert->buttonAtIndex(0)));
        advance(0.5);
        EXPECT_EQ(recorder->events, (std::vector<std::string> {"clicked 0", "dismissed 0"}));
    }

    // The sheet's title alone is 400 words plus 250 line breaks, and each of its four buttons must
    // still lie on screen.
    auto sheet = ActionSheet::create(words + lineBreaks, {}, "Cancel", "Delete", {"Open in Browser", "Email link"});
    sheet->showInView(window);
    advance(ControlStyle::PresentDuration);
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        Rect button = sheet->buttonAtIndex(i)->convertRectToView(sheet->buttonAtIndex(i)->bounds(), nullptr);
        EXPECT_TRUE(screen.contains(button)) << sheet->buttonTitleAtIndex(i) << " at " << button.y();
    }
    // Closed without animation through its cancel index, so no sheet is left shown.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}
