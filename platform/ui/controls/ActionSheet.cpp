/*
 * Builds, lays out and draws a panel of choices that sits against the bottom edge of the screen at
 * full screen width. create adds the buttons in display order through the ModalPanel base, which
 * hands back their indices. layoutPanel first measures the button column, gives the title whatever
 * height is left below the status bar, and then places the buttons under the title. The hidden
 * state moves the saved shown frame down by its distance to the screen's bottom edge, and the
 * shown state puts it back. Taps and the end of dismissal reach the delegate only while it is
 * still alive.
 */
#include "platform/ui/controls/ActionSheet.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ActionSheetDelegate.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

constexpr float titleFontSize = 13;
constexpr float buttonGap = 8;

}  // namespace

// The order of the calls fixes the indices. With a destructive title, two other titles and a
// cancel title, the destructive button is 0, the others are 1 and 2, and cancel is 3. Without a
// destructive title, destructiveButtonIndex_ stays -1.
std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles)
{
    auto sheet = std::make_shared<ActionSheet>(std::move(title), std::move(delegate));
    if (destructiveButtonTitle)
        sheet->destructiveButtonIndex_ = sheet->addButton(std::move(*destructiveButtonTitle), PanelButton::Kind::SheetDestructive);
    for (auto& other : otherButtonTitles)
        sheet->addButton(std::move(other), PanelButton::Kind::Sheet);
    if (cancelButtonTitle)
        sheet->setCancelButtonIndex(sheet->addButton(std::move(*cancelButtonTitle), PanelButton::Kind::SheetCancel));
    return sheet;
}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate)
    : title_(std::move(title))
    , delegate_(std::move(delegate))
{
}

void ActionSheet::showFromToolbar(const std::shared_ptr<View>&) { present(); }

void ActionSheet::showInView(const std::shared_ptr<View>&) { present(); }

float ActionSheet::titleHeight(float limit) const
{
    return panelTextHeight(title_, *ControlStyle::font(titleFontSize), ControlStyle::AlertWidth, limit);
}

void ActionSheet::layoutPanel(const Rect& screen)
{
    constexpr float pad = ControlStyle::SheetPadding;
    float width = screen.width();
    float buttonWidth = width - 2 * pad;
    // Each button takes its height plus one gap. A cancel button that is not the first gets one
    // more gap, matching the extra space the placement loop below adds before it.
    float buttons = 0;
    for (int i = 0; i < numberOfButtons(); ++i)
        buttons += ControlStyle::SheetButtonHeight + buttonGap + (i == cancelButtonIndex() && i > 0 ? buttonGap : 0);
    // The title takes what the buttons leave below the status bar.
    float room = screen.height() - Screen::StatusBarHeight - pad - (buttons + pad - buttonGap) - (buttonGap + 2);
    float lineHeight = ControlStyle::font(titleFontSize)->lineHeight();
    // Measuring with one extra line of room shows whether the title overflows. A result above room
    // means it was cut, so it is measured again at room itself. A title longer than shownTextBytes
    // is flagged as cut for drawing as well.
    titleHeight_ = titleHeight(room + lineHeight);
    titleCut_ = titleHeight_ > room || title_.size() > shownTextBytes;
    if (titleHeight_ > room)
        titleHeight_ = titleHeight(room);
    float y = pad;
    // An empty or zero-height title adds no space, so the first button starts right at the top
    // pad.
    if (titleHeight_ > 0)
        y += titleHeight_ + buttonGap + 2;
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex() && i > 0)
            y += buttonGap;
        buttonAtIndex(i)->setFrame({pad, y, buttonWidth, ControlStyle::SheetButtonHeight});
        y += ControlStyle::SheetButtonHeight + buttonGap;
    }
    // Swaps the last button's trailing gap for the bottom pad; ceil rounds the height up to a
    // whole point.
    y += pad - buttonGap;
    float height = std::ceil(y);
    // The sheet hugs the bottom of the screen. The frame is kept so applyHiddenState and
    // applyShownState can move between the two positions.
    shownFrame_ = {screen.x(), screen.maxY() - height, width, height};
    setFrame(shownFrame_);
    setNeedsDisplay();
}

// Shifts the shown frame straight down until its top meets the screen's bottom edge, so the sheet
// sits just off screen.
void ActionSheet::applyHiddenState(const Rect& screen) { setFrame(shownFrame_.offset(0, screen.maxY() - shownFrame_.y())); }

void ActionSheet::applyShownState(const Rect&) { setFrame(shownFrame_); }

void ActionSheet::buttonClicked(int index)
{
    // The delegate is held weakly; once it is gone, taps and dismissals go unreported.
    if (auto d = delegate())
        d->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::panelDidDismiss(int index)
{
    if (auto d = delegate())
        d->actionSheetDidDismissWithButtonIndex(*this, index);
}

void ActionSheet::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    context.setFillColor(ControlStyle::SheetFill);
    context.fillRect(b);
    {
        // A bright rim along the top edge and a faint gloss under it.
        GraphicsStateSaver saver(context);
        // The gloss fades from 22% white to clear over the top 24 points. A 1-point line at 45%
        // white then runs along the top edge. The saver restores the context state before the
        // title is drawn.
        context.drawLinearGradient(Gradient::between(Color::fromWhite(1, 0.22f), Color::fromWhite(1, 0)), {b.midX(), b.minY()},
            {b.midX(), b.minY() + 24});
        context.setFillColor(Color::fromWhite(1, 0.45f));
        context.fillRect({b.x(), b.y(), b.width(), 1});
    }
    // Layout gave the title no height, so only the background shows.
    if (title_.empty() || titleHeight_ <= 0)
        return;
    // The title box matches the room layoutPanel left: it is inset by the sheet padding and is
    // titleHeight_ tall.
    Rect r {b.x() + ControlStyle::SheetPadding, b.y() + ControlStyle::SheetPadding, b.width() - 2 * ControlStyle::SheetPadding,
        titleHeight_};
    drawPanelText(context, title_, r, *ControlStyle::font(titleFontSize), titleCut_);
}

}  // namespace platform
