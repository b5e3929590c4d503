/*
 * Lays out and draws a centered alert panel with a title, a message and buttons, sized so the
 * buttons always fit on the screen. layoutPanel first places the buttons from y = 0 and measures
 * their block, then hands the remaining height to measureText. After that it shifts every button
 * below the text, and sizes and centers the panel. The text measure is cached in text_ together
 * with laidOut_. Changing the title or message clears the flag, and drawRect remeasures if no
 * layout has run since. The hidden and shown states fade and scale the panel, and taps and
 * dismissal go to the weak delegate.
 */
#include "platform/ui/controls/AlertView.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/AlertViewDelegate.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The text column is the alert width less padding on both sides and 8 more points.
constexpr float textWidth = ControlStyle::AlertWidth - 2 * ControlStyle::AlertPadding - 8;
constexpr float textGap = 8;
// The panel keeps this far from the screen's top and bottom edges.
constexpr float screenMargin = 20;

std::shared_ptr<Font> titleFont() { return ControlStyle::boldFont(ControlStyle::AlertTitleFontSize); }
std::shared_ptr<Font> messageFont() { return ControlStyle::font(ControlStyle::AlertMessageFontSize); }

}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles)
{
    // Cancel is added first, so it gets index 0 and the other buttons follow from 1.
    auto alert = std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate));
    if (cancelButtonTitle) {
        alert->setCancelButtonIndex(alert->addButton(std::move(*cancelButtonTitle), PanelButton::Kind::AlertCancel));
    }
    for (auto& other : otherButtonTitles)
        alert->addButtonWithTitle(std::move(other));
    return alert;
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate)
    : title_(std::move(title))
    , message_(std::move(message))
    , delegate_(std::move(delegate))
{
}

void AlertView::setTitle(std::string title)
{
    title_ = std::move(title);
    laidOut_ = false;
    setNeedsDisplay();
}

void AlertView::setMessage(std::string message)
{
    message_ = std::move(message);
    laidOut_ = false;
    setNeedsDisplay();
}

int AlertView::addButtonWithTitle(std::string title) { return addButton(std::move(title), PanelButton::Kind::Alert); }

void AlertView::show() { present(); }

AlertView::TextLayoutInfo AlertView::measureText(float maximumHeight) const
{
    TextLayoutInfo info;
    auto height = [&](const std::string& text, const Font& font, float limit) {
        return panelTextHeight(text, font, textWidth, limit);
    };
    auto fullHeight = [&](const std::string& text, const Font& font) {
        // One line more than the room tells whether the text was cut.
        return height(text, font, maximumHeight + font.lineHeight());
    };
    float title = fullHeight(title_, *titleFont());
    float message = fullHeight(message_, *messageFont());
    // Each non-empty block is followed by an 8-point textGap.
    float total = (title > 0 ? title + textGap : 0) + (message > 0 ? message + textGap : 0);
    // Text longer than shownTextBytes is treated as cut even when its height fits.
    if (total <= maximumHeight && title_.size() <= shownTextBytes && message_.size() <= shownTextBytes) {
        info.titleHeight = title;
        info.messageHeight = message;
        return info;
    }
    info.cut = true;
    // The title keeps what the message does not need, and at least half.
    float titleRoom = maximumHeight - (message > 0 ? std::min(message + textGap, maximumHeight / 2) : 0) - textGap;
    info.titleHeight = height(title_, *titleFont(), std::min(title, titleRoom));
    float messageRoom = maximumHeight - (info.titleHeight > 0 ? info.titleHeight + textGap : 0) - textGap;
    // The message takes whatever the shown title leaves.
    info.messageHeight = height(message_, *messageFont(), std::min(message, messageRoom));
    return info;
}

float AlertView::layOutButtons()
{
    constexpr float pad = ControlStyle::AlertPadding;
    constexpr float width = ControlStyle::AlertWidth;
    constexpr float buttonHeight = ControlStyle::AlertButtonHeight;
    constexpr float gap = ControlStyle::AlertButtonGap;
    float y = 0;
    int count = numberOfButtons();
    float buttonWidth = width - 2 * pad;
    // Exactly two buttons share one row in index order, so a cancel button lands on the left. The
    // returned height covers the row plus the bottom pad.
    if (count == 2) {
        buttonWidth = (width - 2 * pad - gap) / 2;
        for (int i = 0; i < 2; ++i)
            buttonAtIndex(i)->setFrame({pad + float(i) * (buttonWidth + gap), y, buttonWidth, buttonHeight});
        return buttonHeight + pad;
    }
    // Stacked: the other buttons in order, the cancel button last and set apart.
    for (int i = 0; i < count; ++i) {
        if (i == cancelButtonIndex())
            continue;
        buttonAtIndex(i)->setFrame({pad, y, buttonWidth, buttonHeight});
        y += buttonHeight + gap;
    }
    // A cancel button goes below the others, 4 points further apart when there are others.
    if (auto cancel = buttonAtIndex(cancelButtonIndex())) {
        if (count > 1)
            y += 4;
        cancel->setFrame({pad, y, buttonWidth, buttonHeight});
        y += buttonHeight + gap;
    }
    // Drops the last trailing gap and adds the bottom pad.
    return y + pad - gap;
}

void AlertView::layoutPanel(const Rect& screen)
{
    constexpr float top = ControlStyle::AlertPadding + 6;
    constexpr float belowText = 6;
    float buttons = layOutButtons();
    // room is the text's share between the screen margins once the top inset, the 6 points below
    // the text and the button block are taken. It is clamped at zero before measuring.
    float room = screen.height() - 2 * screenMargin - top - belowText - buttons;
    text_ = measureText(std::max(0.0f, room));
    laidOut_ = true;
    float y = top;
    if (text_.titleHeight > 0)
        y += text_.titleHeight + textGap;
    if (text_.messageHeight > 0)
        y += text_.messageHeight + textGap;
    y += belowText;
    // The buttons were placed starting at y = 0, so offsetting each by y moves the whole block
    // below the text.
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = buttonAtIndex(i);
        button->setFrame(button->frame().offset(0, y));
    }
    float height = std::ceil(y + buttons);
    setBounds({0, 0, ControlStyle::AlertWidth, height});
    // A little above the middle, but never past the screen's margins.
    float centerY = std::round(screen.midY() - 10);
    centerY = std::max(centerY, screen.minY() + screenMargin + height / 2);
    centerY = std::min(centerY, std::max(screen.minY() + screenMargin + height / 2, screen.maxY() - screenMargin - height / 2));
    setCenter({screen.midX(), centerY});
    setNeedsDisplay();
}

void AlertView::applyHiddenState(const Rect&)
{
    // Hidden means transparent at 60% scale; the shown state undoes both.
    setAlpha(0);
    setTransform(AffineTransform::makeScale(0.6f, 0.6f));
}

void AlertView::applyShownState(const Rect&)
{
    setAlpha(1);
    setTransform(AffineTransform::identity());
}

void AlertView::buttonClicked(int index)
{
    // The delegate is held weakly; once it is gone, nothing is reported.
    if (auto d = delegate())
        d->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::panelDidDismiss(int index)
{
    if (auto d = delegate())
        d->alertViewDidDismissWithButtonIndex(*this, index);
}

void AlertView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    ControlPainter::drawAlertPanel(context, b);
    // When drawRect runs before any layout or after a text change, the text is measured against
    // the full screen height, without taking the button room away.
    if (!laidOut_) {
        text_ = measureText(Screen::mainScreen().bounds().height());
        laidOut_ = true;
    }
    const TextLayoutInfo& text = text_;
    // Centers the text column in the bounds, rounded to a whole point.
    float x = std::round(b.x() + (b.width() - textWidth) / 2);
    float y = b.y() + ControlStyle::AlertPadding + 6;
    // Each block moves y down by its height plus a gap, matching the spacing layoutPanel used.
    auto drawCentered = [&](const std::string& string, const Font& font, float height) {
        drawPanelText(context, string, {x, y, textWidth, height}, font, text.cut);
        y += height + textGap;
    };
    if (text.titleHeight > 0)
        drawCentered(title_, *titleFont(), text.titleHeight);
    if (text.messageHeight > 0)
        drawCentered(message_, *messageFont(), text.messageHeight);
}

}  // namespace platform
