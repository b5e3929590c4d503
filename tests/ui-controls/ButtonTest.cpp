/*
 * Drives one rounded-rect button through synthetic touches and checks which control events fire,
 * what tracking and highlight state each handler sees, and how per-state titles and images fall
 * back to the normal state. The fixture registers a catch-all target first and per-event targets
 * after it. Each event therefore appends a state snapshot before any event-specific marker, and
 * the tests compare the whole ordered list.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

class ButtonTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        button = Button::create(Button::Type::RoundedRect, {100, 100, 120, 40});
        button->setTitle("Play");
        // The four event flags are ORed together so one target receives each of them. The handler
        // records "tracking" or "released", then "lit" or "dark", as they are at the moment it
        // runs.
        unsigned all = ControlEvent::TouchDown | ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel;
        button->addTarget(all, [this](Control& control) {
            auto& b = static_cast<Button&>(control);
            events.push_back(std::string(b.isTracking() ? "tracking" : "released") + (b.isHighlighted() ? " lit" : " dark"));
        });
        // Registered after the catch-all target, and the expected lists put "released dark" before
        // "up inside", so targets run in the order they were added.
        button->addTarget(ControlEvent::TouchUpInside, [this](Control&) { events.push_back("up inside"); });
        button->addTarget(ControlEvent::TouchUpOutside, [this](Control&) { events.push_back("up outside"); });
        window->addSubview(button);
    }

    std::shared_ptr<Button> button;
    std::vector<std::string> events;
};

TEST_F(ButtonTest, TouchDownAndTouchUpInsideReachTheirTargets)
{
    touchDown({160, 120});
    EXPECT_EQ(events, std::vector<std::string> {"tracking lit"});
    EXPECT_EQ(button->state(), ControlState::Highlighted);
    touchUp({160, 120});
    // By the time TouchUpInside is sent, the button has already stopped tracking and dropped its
    // highlight.
    EXPECT_EQ(events, (std::vector<std::string> {"tracking lit", "released dark", "up inside"}));
    // Two quick presses, two actions.
    tap({160, 120});
    // tap sends down and up without advancing the clock, so a second press right after the first
    // still counts as a press.
    EXPECT_EQ(std::count(events.begin(), events.end(), "up inside"), 2);
}

TEST_F(ButtonTest, ReleaseFarOutsideIsNoPress)
{
    touchDown({160, 120});
    // The frame spans y 100 to 140, so y 150 is 10 points below the bottom edge, yet the button
    // stays highlighted.
    touchMove({160, 150});  // within reach: still lit
    EXPECT_TRUE(button->isHighlighted());
    // Now 160 points below the frame, far enough for the highlight to go off.
    touchMove({160, 300});
    EXPECT_FALSE(button->isHighlighted());
    touchUp({160, 300});
    EXPECT_EQ(events.back(), "up outside");
    EXPECT_EQ(std::count(events.begin(), events.end(), "up inside"), 0);
}

TEST_F(ButtonTest, DisabledButtonTakesNoTouches)
{
    button->setEnabled(false);
    // The list stays empty, with not even the catch-all target's entry, because no event reaches a
    // disabled button.
    tap({160, 120});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(button->state(), ControlState::Disabled);
}

TEST_F(ButtonTest, StatesWithoutTheirOwnValuesUseTheNormalOne)
{
    button->setTitle("Stop", ControlState::Highlighted);
    EXPECT_EQ(button->titleForState(ControlState::Highlighted), "Stop");
    // Disabled has no title of its own, so the lookup falls back to the normal-state "Play" set in
    // SetUp.
    EXPECT_EQ(button->titleForState(ControlState::Disabled), "Play");
    auto image = Image::filled(10, 10, Color::black());
    button->setImage(image);
    EXPECT_EQ(button->imageForState(ControlState::Selected), image);
    // No background image was set for any state, so even the normal state yields an empty pointer.
    EXPECT_FALSE(button->backgroundImageForState(ControlState::Normal));
}

}  // namespace
