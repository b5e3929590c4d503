/*
 * Exercises a search bar together with the shared on-screen keyboard. The fixture puts a 320x48
 * bar with a Recorder delegate in the test window and subscribes to the four keyboard show and
 * hide notifications, logging each name and the bounds it carries. Tests give input by tapping
 * screen points, by tapping keys found through the keyboard's own key frames, or by typing
 * straight into the keyboard. They step the clock past Keyboard::AnimationDuration and then
 * compare the recorded delegate and notification sequences.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/Compositor.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/SearchBarDelegate.h"

#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

// Turns every delegate callback into one string so a test can compare the whole ordered history at
// once; change and search entries quote the text at that moment.
class Recorder : public SearchBarDelegate {
public:
    void searchBarTextDidBeginEditing(SearchBar&) override { events.push_back("begin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { events.push_back("end"); }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { events.push_back("change '" + text + "'"); }
    // The search callback gets no text argument, so the entry reads the bar's text when the button
    // fires.
    void searchBarSearchButtonClicked(SearchBar& bar) override { events.push_back("search '" + bar.text() + "'"); }
    void searchBarCancelButtonClicked(SearchBar&) override { events.push_back("cancel"); }
    std::vector<std::string> events;
};

class SearchBarTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        bar = SearchBar::create({0, 0, 320, 48});
        bar->setDelegate(recorder);
        bar->setPlaceholder("Search the web");
        bar->setShowsCancelButton(true);
        window->addSubview(bar);
        for (const char* name : {Keyboard::WillShowNotification, Keyboard::DidShowNotification, Keyboard::WillHideNotification,
                 Keyboard::DidHideNotification}) {
            NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification& note) {
                // A missing bounds key becomes an empty Value and an unreadable rect becomes
                // Rect::null, so notes and noteBounds each gain one entry per notification and
                // stay index-aligned.
                auto bounds = Keyboard::rectFromValue(note.userInfo.get(Keyboard::BoundsUserInfoKey).value_or(Value()));
                notes.push_back(note.name);
                noteBounds.push_back(bounds.value_or(Rect::null()));
            });
        }
    }
    void TearDown() override
    {
        // The observer lambdas capture this, so they are removed before the fixture goes away; a
        // later keyboard notification would otherwise write into a destroyed object.
        NotificationCenter::defaultCenter().removeObserver(this);
        ControlsTest::TearDown();
    }

    void tapKey(const char* name)
    {
        auto frame = Keyboard::shared().screenFrameOfKey(name);
        // ASSERT_TRUE in a helper only returns from the helper; the calling test keeps running
        // after a missing key.
        ASSERT_TRUE(frame) << name;
        tap(frame->center());
    }
    // searchFieldFrame is in the bar's coordinates; converting to the nullptr view gives the point
    // that tap expects.
    Point fieldCenter() const { return bar->convertPointToView(bar->searchFieldFrame().center(), nullptr); }

    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> notes;
    std::vector<Rect> noteBounds;
};

TEST_F(SearchBarTest, KeyboardSlidesUpAndAwayWithNotificationsCarryingItsBounds)
{
    tap(fieldCenter());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(notes, std::vector<std::string> {Keyboard::WillShowNotification});
    advance(Keyboard::AnimationDuration / 2);
    EXPECT_EQ(notes.size(), 1u);
    advance(Keyboard::AnimationDuration);
    EXPECT_EQ(notes, (std::vector<std::string> {Keyboard::WillShowNotification, Keyboard::DidShowNotification}));
    // The keyboard window sits at the bottom of the screen (264 + 216 = 480), while its own frame
    // starts at the origin and matches the bounds carried by every notification.
    EXPECT_EQ(Keyboard::shared().window()->frame(), Rect(0, 264, 320, 216));
    EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 0, 320, 216));

    bar->resignFirstResponder();
    // The extra 0.05 s lets the hide animation end fully before DidHide is checked.
    advance(Keyboard::AnimationDuration + 0.05);
    EXPECT_EQ(notes, (std::vector<std::string> {Keyboard::WillShowNotification, Keyboard::DidShowNotification,
                         Keyboard::WillHideNotification, Keyboard::DidHideNotification}));
    for (const auto& bounds : noteBounds)
        EXPECT_EQ(bounds, Rect(0, 0, 320, 216));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"begin", "end"}));
}

TEST_F(SearchBarTest, DelegateHearsEveryEditInOrderAsTextIsTypedAndCleared)
{
    // With capitalisation on, the first tap would produce 'P' and the expected entries would
    // differ.
    bar->setAutocapitalizationType(TextAutocapitalizationType::None);
    tap(fieldCenter());
    advance(Keyboard::AnimationDuration);
    tapKey("p");
    tapKey("i");
    tapKey("space");
    // typeText bypasses the key layout yet still produces a change event like a tapped key.
    Keyboard::shared().typeText("z");  // from the desktop keyboard
    Keyboard::shared().pressDelete();
    tapKey("a");
    EXPECT_EQ(bar->text(), "pi a");
    // The clear button empties the field in one edit.
    tap(bar->convertPointToView(bar->clearButtonFrame().center(), nullptr));
    EXPECT_EQ(bar->text(), "");
    tapKey("o");
    tapKey("Search");
    tap(centerOnScreen(*bar->cancelButton()));
    // Every edit reports the full text: delete brings back 'pi ', the clear button adds a single
    // change '', and Search reports the current text. The list holds no end entry after cancel.
    std::vector<std::string> expected {"begin", "change 'p'", "change 'pi'", "change 'pi '", "change 'pi z'", "change 'pi '",
        "change 'pi a'", "change ''", "change 'o'", "search 'o'", "cancel"};
    EXPECT_EQ(recorder->events, expected);
}

TEST_F(SearchBarTest, TextFromCodeIsSilentAndCapitalsFollowTheSetting)
{
    // Text set from code sends no delegate events; clearing it again leaves an empty field, so
    // sentence capitalisation starts fresh.
    bar->setText("preset");
    EXPECT_TRUE(recorder->events.empty());
    bar->setText("");
    // Sentences: a capital to start with and after a full stop.
    tap(fieldCenter());
    advance(Keyboard::AnimationDuration);
    EXPECT_TRUE(Keyboard::shared().isShifted());
    tapKey("H");
    EXPECT_FALSE(Keyboard::shared().isShifted());
    tapKey("i");
    Keyboard::shared().typeText(".");
    tapKey("space");
    // The full stop typed directly, followed by a tapped space, turns shift back on.
    EXPECT_TRUE(Keyboard::shared().isShifted());
    tapKey("Y");
    EXPECT_EQ(bar->text(), "Hi. Y");
    // Deleting takes whole characters.
    Keyboard::shared().typeText("é");
    Keyboard::shared().pressDelete();
    EXPECT_EQ(bar->text(), "Hi. Y");
}

TEST_F(SearchBarTest, AnotherInputTakingTheKeyboardEndsEditingHere)
{
    // The second bar has no delegate, so every entry in recorder->events comes from bar.
    auto other = SearchBar::create({0, 100, 320, 44});
    window->addSubview(other);
    bar->becomeFirstResponder();
    advance(Keyboard::AnimationDuration);
    other->becomeFirstResponder();
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"begin", "end"}));
    // The keyboard stays up for the new input: no hide, no second show.
    advance(1);
    EXPECT_EQ(notes, (std::vector<std::string> {Keyboard::WillShowNotification, Keyboard::DidShowNotification}));
    Keyboard::shared().typeText("x");
    EXPECT_EQ(other->text(), "x");
    EXPECT_EQ(bar->text(), "");
}

}  // namespace

namespace {

TEST_F(SearchBarTest, RendersIntoAnImageLikeAnyView)
{
    bar->setTintColor(Color(0.8f, 0.2f, 0.1f));
    // At scale 2, size() reports 320x48 while pixelAt takes pixel coordinates. So y 4, 48 and 90
    // lie within the 96 pixel rows, and (200, 48) is the point (100, 24) inside the field.
    auto image = Compositor::snapshot(*bar, 2, clock->now());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(320, 48));
    // The left edge is the tinted bar, opaque all the way down; the field is white.
    for (int y : {4, 48, 90}) {
        Color c = image->pixelAt(0, y);
        EXPECT_EQ(c.alpha, 1.0f);
        // The tint has red 0.8 against blue 0.1, so tinted pixels carry more red than blue.
        EXPECT_GT(c.red, c.blue);
    }
    EXPECT_EQ(image->pixelAt(2 * 100, 2 * 24), Color::white());
}

}  // namespace

namespace {

TEST_F(SearchBarTest, KeyboardGoesDownWhenItsInputGoesAway)
{
    bar->becomeFirstResponder();
    advance(Keyboard::AnimationDuration);
    bar->removeFromSuperview();
    bar.reset();
    // Dropping the input takes the keyboard down at once, and typeText then returns false because
    // nothing receives the text.
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(Keyboard::shared().typeText("x"));
    advance(Keyboard::AnimationDuration);
    EXPECT_EQ(notes.back(), Keyboard::DidHideNotification);
}

}  // namespace
