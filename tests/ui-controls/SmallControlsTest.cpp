/*
 * Checks three small controls: an activity indicator that steps with the test clock, a page
 * control that keeps its page in range, and keyboard layout hit-testing where each point inside
 * the keyboard maps to the nearest key of its row. The first two use the shared ControlsTest
 * window, clock and taps; the layout test calls KeyboardLayout directly with no fixture.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/KeyboardLayout.h"
#include "platform/ui/controls/PageControl.h"

using namespace platform;
using namespace testing_controls;

namespace {

using SmallControlsTest = ControlsTest;

TEST_F(SmallControlsTest, ActivityIndicatorSpinsOnTheClockAndHidesWhenStopped)
{
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::Gray);
    EXPECT_EQ(spinner->bounds().size, Size(20, 20));
    EXPECT_EQ(ActivityIndicatorView::create(ActivityIndicatorView::Style::WhiteLarge)->bounds().size, Size(37, 37));
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->currentStep(), 0);
    // Clearing the pending redraw first lets the needsDisplay check below prove that stepping
    // asked for a new one.
    spinner->displayIfNeeded(1);
    advance(0.25);
    EXPECT_EQ(spinner->currentStep(), 3);
    EXPECT_TRUE(spinner->needsDisplay());  // each step redraws
    advance(1.0);
    // The step after 1.25 s equals the step after 0.25 s, so one cycle of steps takes one second.
    EXPECT_EQ(spinner->currentStep(), 3);  // a full turn later
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(SmallControlsTest, PageControlClampsItsPageAndHidesForOnePageWhenAsked)
{
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3), Size(48, 36));
    auto pages = PageControl::create({0, 400, 320, 36});
    window->addSubview(pages);
    pages->setNumberOfPages(3);
    // Page 7 is past the last index and is clamped to 2; dropping to one page later clamps to 0
    // the same way.
    pages->setCurrentPage(7);
    EXPECT_EQ(pages->currentPage(), 2);
    int changes = 0;
    pages->addTarget(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    // y 418 is the vertical middle of a control at y 400 with height 36.
    tap({20, 418});  // left of the current dot: one page back
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(changes, 1);
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    pages->setHidesForSinglePage(true);
    // With one page and hidesForSinglePage set, the control no longer takes touches at its own
    // centre.
    EXPECT_FALSE(pages->hitTest({160, 18}, nullptr));
}

TEST(KeyboardLayoutTest, EveryPointOfTheKeyboardMeansTheNearestKeyOfItsRow)
{
    auto keys = KeyboardLayout::keys(KeyboardLayout::Plane::Letters, false, "Search");
    // keyAt returns an optional index that the lambda dereferences, so it is only used for points
    // inside the keyboard.
    auto at = [&](float x, float y) { return keys[*KeyboardLayout::keyAt(keys, {x, y})].label; };
    EXPECT_EQ(at(16, 28), "q");
    EXPECT_EQ(at(1, 28), "q");      // the edge belongs to the nearest key
    EXPECT_EQ(at(30, 28), "q");     // and so does the gap between keys, up to its middle
    // The boundary between q and w lies between x 30 and 33, at the middle of their gap.
    EXPECT_EQ(at(33, 28), "w");
    EXPECT_EQ(at(160, 85), "g");
    EXPECT_EQ(at(160, 110), "v");  // below the middle of the gap between rows
    EXPECT_EQ(at(160, 190), "space");
    EXPECT_EQ(at(300, 200), "Search");
    // y 216 is the keyboard's bottom edge and outside the layout, so no key is found.
    EXPECT_FALSE(KeyboardLayout::keyAt(keys, {160, 216}));
    // The second argument selects shifted outputs and the third labels the return key, which
    // appears at (300, 200) as Search above.
    auto shifted = KeyboardLayout::keys(KeyboardLayout::Plane::Letters, true, "return");
    EXPECT_EQ(shifted[0].output, "Q");
    auto numbers = KeyboardLayout::keys(KeyboardLayout::Plane::Numbers, false, "return");
    EXPECT_EQ(numbers[0].output, "1");
}

}  // namespace
