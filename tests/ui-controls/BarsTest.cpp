/*
 * Tests how a toolbar lays out its bar button items, the fixed numbers and titles of system items,
 * and a navigation bar that follows its top item. Items are tapped through the ControlsTest
 * helpers, and each action's name is recorded so that the order of firing can be checked.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/NavigationItem.h"
#include "platform/ui/controls/Toolbar.h"

#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

class BarsTest : public ControlsTest {
protected:
    std::vector<std::string> taps;
    // The returned action captures this, so it is only valid while the fixture lives.
    BarButtonItem::Action record(std::string name)
    {
        return [this, name](BarButtonItem&) { taps.push_back(name); };
    }
};

TEST_F(BarsTest, ToolbarSharesTheSpareWidthAmongFlexibleSpaces)
{
    auto toolbar = Toolbar::create({0, 436, 320, 44});
    window->addSubview(toolbar);
    auto image = Image::filled(20, 20, Color::white());
    auto back = BarButtonItem::createWithImage(image, BarButtonItem::Style::Plain, record("back"));
    back->setEnabled(false);
    auto forward = BarButtonItem::createWithImage(image, BarButtonItem::Style::Plain, record("forward"));
    auto flexible = BarButtonItem::createSystem(BarButtonItem::SystemItem::FlexibleSpace);
    auto refresh = BarButtonItem::createSystem(BarButtonItem::SystemItem::Refresh, record("refresh"));
    auto action = BarButtonItem::createSystem(BarButtonItem::SystemItem::Action, record("action"));
    // The same flexible space stands in three places.
    toolbar->setItems({back, flexible, forward, flexible, refresh, flexible, action});

    std::vector<Rect> frames;
    // Seven views exist even though one flexible-space item fills three positions, so each
    // position gets a view of its own.
    for (size_t i = 0; i < 7; ++i)
        frames.push_back(toolbar->viewForItemAtIndex(i)->frame());
    // Both outer edges are inset by 6 points on the 320-point bar: 6 on the left and 320 − 6 = 314
    // on the right.
    EXPECT_EQ(frames[0].x(), 6);
    EXPECT_EQ(frames[6].maxX(), 314);
    // Equal widths show that the spare width is split evenly among the three flexible spaces.
    EXPECT_EQ(frames[1].width(), frames[3].width());
    EXPECT_EQ(frames[3].width(), frames[5].width());
    // Frames strictly increase with gaps between them, so no two item views touch or overlap.
    for (size_t i = 1; i < 7; ++i)
        EXPECT_LT(frames[i - 1].maxX(), frames[i].x());

    // The first tap hits the disabled back button and records nothing. Items 4 and 6 are refresh
    // and action, and back fires only after it is re-enabled.
    tap(centerOnScreen(*toolbar->viewForItemAtIndex(0)));
    tap(centerOnScreen(*toolbar->viewForItemAtIndex(4)));
    tap(centerOnScreen(*toolbar->viewForItemAtIndex(6)));
    back->setEnabled(true);
    tap(centerOnScreen(*toolbar->viewForItemAtIndex(0)));
    EXPECT_EQ(taps, (std::vector<std::string> {"refresh", "action", "back"}));
}

TEST_F(BarsTest, SystemItemsKeepTheirNumbersAndNames)
{
    using System = BarButtonItem::SystemItem;
    // The raw enum values are pinned, so code that stores the numbers keeps its meaning.
    EXPECT_EQ(int(System::Done), 0);
    EXPECT_EQ(int(System::FlexibleSpace), 5);
    EXPECT_EQ(int(System::Action), 9);
    EXPECT_EQ(int(System::Refresh), 13);
    EXPECT_EQ(int(System::Stop), 14);
    auto done = BarButtonItem::createSystem(System::Done);
    EXPECT_EQ(done->displayTitle(), "Done");
    // The Done system item also takes the Done style, not just its title.
    EXPECT_EQ(done->style(), BarButtonItem::Style::Done);
    EXPECT_TRUE(BarButtonItem::createSystem(System::FlexibleSpace)->isFlexibleSpace());
}

TEST_F(BarsTest, NavigationBarFollowsItsTopItem)
{
    auto bar = NavigationBar::create({0, 0, 320, 44});
    window->addSubview(bar);
    // The title is set after the item is on the bar, so the label's text shows that the bar
    // follows later changes to its item.
    auto item = NavigationItem::create("");
    bar->setItems({item});
    item->setLeftBarButtonItem(BarButtonItem::createSystem(BarButtonItem::SystemItem::Done, record("done")));
    item->setTitle("A page title");
    EXPECT_EQ(bar->titleLabel()->text(), "A page title");
    ASSERT_TRUE(bar->leftItemView());
    EXPECT_EQ(bar->leftItemView()->frame().x(), 5);
    // The title stays centred on the bar and clear of the button.
    Rect title = bar->titleLabel()->frame();
    // The title's centre is 160, half of the bar's 320-point width.
    EXPECT_FLOAT_EQ(title.midX(), 160);
    EXPECT_GT(title.minX(), bar->leftItemView()->frame().maxX());
    tap(centerOnScreen(*bar->leftItemView()));
    EXPECT_EQ(taps, std::vector<std::string> {"done"});

    // A new left item replaces the old button.
    item->setLeftBarButtonItem(BarButtonItem::createSystem(BarButtonItem::SystemItem::Done, record("done again")));
    tap(centerOnScreen(*bar->leftItemView()));
    EXPECT_EQ(taps, (std::vector<std::string> {"done", "done again"}));
    // Exactly one BarButtonItemView means the old button's view was removed when the new left item
    // replaced it.
    int buttons = 0;
    for (auto& subview : bar->subviews())
        buttons += dynamic_cast<BarButtonItemView*>(subview.get()) != nullptr;
    EXPECT_EQ(buttons, 1);
}

}  // namespace
