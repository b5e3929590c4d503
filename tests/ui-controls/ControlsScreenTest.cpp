/*
 * Builds a screen full of controls in the test window and compares screenshots with stored
 * reference images, both at rest and with a keyboard, alert or action sheet on top. SetUp lays the
 * controls out top to bottom in screen points across a 320-point width. It then advances the clock
 * a quarter second so every capture sees the same animation time. Two helpers draw the images used
 * by the toolbar and the image views, and a small data source feeds the table.
 */
#include "ControlsTestSupport.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/controls/ActionSheet.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/NavigationItem.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/ui/controls/TableViewDataSource.h"
#include "platform/ui/controls/Toolbar.h"

#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

// Draws a filled triangle in a 20 by 20 point context at scale 2. For the left arrow the tip is at
// x 3 and the base at x 16; the right arrow swaps them to 17 and 4. Both span y 2 to 18 around a
// tip at y 10.
std::shared_ptr<Image> arrowImage(bool left, Color color)
{
    auto context = GraphicsContext::createImageContext({20, 20}, 2);
    context->setFillColor(color);
    context->beginPath();
    context->moveTo({left ? 3.0f : 17.0f, 10});
    context->addLineTo({left ? 16.0f : 4.0f, 2});
    context->addLineTo({left ? 16.0f : 4.0f, 18});
    context->closePath();
    context->fillPath();
    return context->makeImage();
}

// A 40-point square filled with a gradient from corner to corner, with a white 16-point circle
// centred at (20, 20).
std::shared_ptr<Image> tileImage()
{
    auto context = GraphicsContext::createImageContext({40, 40}, 2);
    context->drawLinearGradient(Gradient::between({0.95f, 0.55f, 0.1f}, {0.75f, 0.1f, 0.2f}), {0, 0}, {40, 40}, {true, true});
    context->setFillColor(Color::white());
    context->beginPath();
    context->addEllipseInRect({12, 12, 16, 16});
    context->fillPath();
    return context->makeImage();
}

// Table data source that serves the same four fixed rows whatever section is asked for.
class Suggestions : public TableViewDataSource {
public:
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        const std::string& text = rows[size_t(path.row)];
        // Each row's text doubles as its reuse identifier, so a queued cell is taken only for the
        // same text. When none is queued, a new cell is created and given its font.
        auto cell = table.dequeueReusableCellWithIdentifier(text);
        if (!cell) {
            cell = TableViewCell::create({}, text);
            cell->setFont(Font::withName("Helvetica", 15));
        }
        // Runs for both new and reused cells, so the returned cell always shows this row's text.
        cell->setText(text);
        return cell;
    }
    std::vector<std::string> rows {"coffee near me", "coffee beans", "coffee shops open now", "coffee grinder"};
};

class ControlsScreenTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The bar starts at y 20, and each following group takes the next band down: search bar at
        // 64, labels at 114, buttons at 144, dark strip at 190, table at 252, and toolbar at 436,
        // ending at 480.
        auto navigationBar = NavigationBar::create({0, 20, 320, 44});
        auto item = NavigationItem::create("Controls");
        item->setLeftBarButtonItem(BarButtonItem::createSystem(BarButtonItem::SystemItem::Done));
        navigationBar->setItems({item});
        window->addSubview(navigationBar);

        searchBar = SearchBar::create({0, 64, 320, 44});
        searchBar->setPlaceholder("Search");
        searchBar->setText("coffee");
        searchBar->setShowsCancelButton(true);
        window->addSubview(searchBar);

        auto label = Label::create({10, 114, 150, 22});
        label->setText("A label that shrinks to fit its width");
        // The label shrinks its font to fit the 150-point width, down to 9 points at the smallest.
        // The centred label beside it does not ask for shrinking.
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(9);
        window->addSubview(label);
        auto centred = Label::create({170, 114, 140, 22});
        centred->setText("Centred, cut off at the end");
        centred->setFont(Font::boldSystemFont(14));
        centred->setTextColor({0.6f, 0.1f, 0.1f});
        centred->setTextAlignment(TextAlignment::Center);
        window->addSubview(centred);

        auto play = Button::create(Button::Type::RoundedRect, {10, 144, 100, 37});
        play->setTitle("About");
        window->addSubview(play);
        auto pressed = Button::create(Button::Type::RoundedRect, {120, 144, 100, 37});
        pressed->setTitle("Pressed");
        // Forced into the highlighted state so the reference shows a pressed button without any
        // touch.
        pressed->setHighlighted(true);
        window->addSubview(pressed);
        auto tile = ImageView::create({262, 142, 40, 40}, tileImage());
        window->addSubview(tile);

        auto strip = View::create({0, 190, 320, 56});
        strip->setBackgroundColor(Color::fromWhite(0.15f));
        window->addSubview(strip);
        auto white = ActivityIndicatorView::create(ActivityIndicatorView::Style::White);
        // Centres are in the strip's own coordinates, so y 28 is the vertical middle of the
        // 56-point-tall strip.
        white->setCenter({30, 28});
        strip->addSubview(white);
        white->startAnimating();
        auto large = ActivityIndicatorView::create(ActivityIndicatorView::Style::WhiteLarge);
        large->setCenter({80, 28});
        strip->addSubview(large);
        large->startAnimating();
        auto pages = PageControl::create({120, 10, 180, 36});
        pages->setNumberOfPages(5);
        pages->setCurrentPage(2);
        strip->addSubview(pages);
        auto gray = ActivityIndicatorView::create(ActivityIndicatorView::Style::Gray);
        // Added to the window itself at (241, 162). That puts it between the Pressed button, which
        // ends at x 220, and the tile, which starts at x 262, within the 144-to-181 button row.
        gray->setCenter({241, 162});
        window->addSubview(gray);
        gray->startAnimating();

        auto table = TableView::create({0, 252, 320, 184});
        table->setDataSource(suggestions);
        window->addSubview(table);
        // Loads the rows first, so the selection below refers to a row that exists.
        table->reloadData();
        table->selectRowAtIndexPath(IndexPath {0, 1});

        auto toolbar = Toolbar::create({0, 436, 320, 44});
        // The same flexible-space item is placed between each pair of the five buttons.
        auto flexible = BarButtonItem::createSystem(BarButtonItem::SystemItem::FlexibleSpace);
        auto back = BarButtonItem::createWithImage(arrowImage(true, Color::white()), BarButtonItem::Style::Plain);
        // The forward arrow is drawn in 40% white and its item disabled, so it renders as
        // unavailable.
        auto forward = BarButtonItem::createWithImage(arrowImage(false, Color::fromWhite(1, 0.4f)), BarButtonItem::Style::Plain);
        forward->setEnabled(false);
        toolbar->setItems({back, flexible, forward, flexible, BarButtonItem::createSystem(BarButtonItem::SystemItem::Refresh),
            flexible, BarButtonItem::createSystem(BarButtonItem::SystemItem::Stop), flexible,
            BarButtonItem::createSystem(BarButtonItem::SystemItem::Action)});
        window->addSubview(toolbar);
        // Advancing a fixed amount puts the spinning indicators at the same point in their
        // animation for every screenshot.
        advance(0.25);
    }

    // Renders the whole screen at scale 2, which takes in windows such as an alert's as well as
    // the fixture's.
    std::shared_ptr<Image> screenshot() { return Compositor(2).renderScreen(); }

    std::shared_ptr<SearchBar> searchBar;
    // Created with the fixture, so it exists before SetUp hands it to the table.
    std::shared_ptr<Suggestions> suggestions = std::make_shared<Suggestions>();
};

TEST_F(ControlsScreenTest, EveryControlOnOneScreen)
{
    auto image = screenshot();
    ASSERT_TRUE(image);
    // Uses the helper's default per-channel tolerance of 12.
    EXPECT_TRUE(matchesReference(*image, "controls-screen"));
}

TEST_F(ControlsScreenTest, KeyboardUpWhileTheSearchBarEdits)
{
    searchBar->becomeFirstResponder();
    // Types into the focused search bar, which already holds "coffee". The clock then advances by
    // the keyboard's own animation length so the keyboard is fully up in the capture.
    Keyboard::shared().typeText(" sh");
    advance(Keyboard::AnimationDuration);
    auto image = screenshot();
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesReference(*image, "controls-keyboard"));
}

TEST_F(ControlsScreenTest, AlertOverTheDimmedScreen)
{
    auto alert = AlertView::create("About", "Created with care. Get my other apps too. Have fun!", {}, "Ok", {"Rate"});
    alert->show();
    // Five hundredths of a second past the presentation length, so the entrance animation has
    // finished before the capture.
    advance(ControlStyle::PresentDuration + 0.05);
    auto image = screenshot();
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesReference(*image, "controls-alert"));
    // Once captured, the alert is closed without animation through index 0.
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(ControlsScreenTest, ActionSheetOverTheToolbar)
{
    auto sheet = ActionSheet::create("Share this page", {}, "Cancel", "Report", {"Open in Browser", "Email link"});
    sheet->showFromToolbar(window);
    advance(ControlStyle::PresentDuration + 0.05);
    auto image = screenshot();
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesReference(*image, "controls-action-sheet"));
    // Dismisses through the index the sheet reports for cancel, not a fixed number.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

TEST_F(ControlsScreenTest, BarStylesAndTints)
{
    // Builds a 232-point-tall panel that is never added to the window and snapshots only that
    // view. The bars stack at y 0, 48 and 96, the tile image fills 144 to 232, and the translucent
    // toolbar overlaps the image's lower half from 188.
    auto panel = View::create({0, 0, 320, 232});
    panel->setBackgroundColor(Color::fromWhite(0.9f));
    auto item = NavigationItem::create("Tinted title");
    item->setLeftBarButtonItem(BarButtonItem::createSystem(BarButtonItem::SystemItem::Done));
    item->setRightBarButtonItem(BarButtonItem::createWithTitle("Edit", BarButtonItem::Style::Bordered));
    auto tinted = NavigationBar::create({0, 0, 320, 44});
    tinted->setTintColor(Color(0.55f, 0.12f, 0.12f));
    tinted->setItems({item});
    panel->addSubview(tinted);
    auto black = NavigationBar::create({0, 48, 320, 44});
    black->setBarStyle(BarStyle::Black);
    black->setItems({NavigationItem::create("Black bar")});
    panel->addSubview(black);
    auto tintedSearch = SearchBar::create({0, 96, 320, 44});
    tintedSearch->setTintColor(Color(0.15f, 0.45f, 0.25f));
    tintedSearch->setPlaceholder("Search for a store");
    panel->addSubview(tintedSearch);
    auto picture = ImageView::create({0, 144, 320, 88}, tileImage());
    panel->addSubview(picture);
    auto translucent = Toolbar::create({0, 188, 320, 44});
    translucent->setBarStyle(BarStyle::BlackTranslucent);
    auto flexible = BarButtonItem::createSystem(BarButtonItem::SystemItem::FlexibleSpace);
    translucent->setItems({BarButtonItem::createWithTitle("Bordered", BarButtonItem::Style::Bordered), flexible,
        BarButtonItem::createSystem(BarButtonItem::SystemItem::Action), flexible,
        BarButtonItem::createSystem(BarButtonItem::SystemItem::Done)});
    panel->addSubview(translucent);
    // The snapshot uses the test clock's current time, so animated layers are drawn as the rest of
    // the test sees them.
    auto image = Compositor::snapshot(*panel, 2, clock->now());
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesReference(*image, "controls-bar-styles"));
}

}  // namespace
