#include "platform/ui/controls/ActionSheet.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/ActionSheetDelegate.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

constexpr float titleFontSize = 13;
constexpr float buttonGap = 8;

}  // namespace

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

float ActionSheet::titleHeight() const
{
    if (title_.empty())
        return 0;
    float width = ControlStyle::AlertWidth;
    return TextLayout::measure(title_, *ControlStyle::font(titleFontSize), {width, 1000}).height;
}

void ActionSheet::layoutPanel(const Rect& screen)
{
    constexpr float pad = ControlStyle::SheetPadding;
    float width = screen.width();
    float buttonWidth = width - 2 * pad;
    float y = pad;
    if (float h = titleHeight(); h > 0)
        y += h + buttonGap + 2;
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex() && i > 0)
            y += buttonGap;
        buttonAtIndex(i)->setFrame({pad, y, buttonWidth, ControlStyle::SheetButtonHeight});
        y += ControlStyle::SheetButtonHeight + buttonGap;
    }
    y += pad - buttonGap;
    float height = std::ceil(y);
    shownFrame_ = {screen.x(), screen.maxY() - height, width, height};
    setFrame(shownFrame_);
    setNeedsDisplay();
}

void ActionSheet::applyHiddenState(const Rect& screen) { setFrame(shownFrame_.offset(0, screen.maxY() - shownFrame_.y())); }

void ActionSheet::applyShownState(const Rect&) { setFrame(shownFrame_); }

void ActionSheet::buttonClicked(int index)
{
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
        context.drawLinearGradient(Gradient::between(Color::fromWhite(1, 0.22f), Color::fromWhite(1, 0)), {b.midX(), b.minY()},
            {b.midX(), b.minY() + 24});
        context.setFillColor(Color::fromWhite(1, 0.45f));
        context.fillRect({b.x(), b.y(), b.width(), 1});
    }
    if (title_.empty())
        return;
    Rect r {b.x() + ControlStyle::SheetPadding, b.y() + ControlStyle::SheetPadding, b.width() - 2 * ControlStyle::SheetPadding,
        titleHeight()};
    auto font = ControlStyle::font(titleFontSize);
    context.setFillColor(Color::fromWhite(0, 0.6f));
    TextLayout::draw(context, title_, r.offset(0, -1), *font, LineBreakMode::WordWrap, TextAlignment::Center);
    context.setFillColor(Color::white());
    TextLayout::draw(context, title_, r, *font, LineBreakMode::WordWrap, TextAlignment::Center);
}

}  // namespace platform
