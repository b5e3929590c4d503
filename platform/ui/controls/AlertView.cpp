#include "platform/ui/controls/AlertView.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/AlertViewDelegate.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

constexpr float textWidth = ControlStyle::AlertWidth - 2 * ControlStyle::AlertPadding - 8;
constexpr float textGap = 8;

std::shared_ptr<Font> titleFont() { return ControlStyle::boldFont(ControlStyle::AlertTitleFontSize); }
std::shared_ptr<Font> messageFont() { return ControlStyle::font(ControlStyle::AlertMessageFontSize); }

}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles)
{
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
    setNeedsDisplay();
}

void AlertView::setMessage(std::string message)
{
    message_ = std::move(message);
    setNeedsDisplay();
}

int AlertView::addButtonWithTitle(std::string title) { return addButton(std::move(title), PanelButton::Kind::Alert); }

void AlertView::show() { present(); }

AlertView::TextLayoutInfo AlertView::measureText() const
{
    TextLayoutInfo info {0, 0};
    Size limit {textWidth, 1000};
    if (!title_.empty())
        info.titleHeight = TextLayout::measure(title_, *titleFont(), limit).height;
    if (!message_.empty())
        info.messageHeight = TextLayout::measure(message_, *messageFont(), limit).height;
    return info;
}

void AlertView::layoutPanel(const Rect& screen)
{
    constexpr float pad = ControlStyle::AlertPadding;
    constexpr float width = ControlStyle::AlertWidth;
    constexpr float buttonHeight = ControlStyle::AlertButtonHeight;
    constexpr float gap = ControlStyle::AlertButtonGap;
    auto text = measureText();
    float y = pad + 6;
    if (text.titleHeight > 0)
        y += text.titleHeight + textGap;
    if (text.messageHeight > 0)
        y += text.messageHeight + textGap;
    y += 6;

    int count = numberOfButtons();
    bool sideBySide = count == 2;
    float buttonWidth = width - 2 * pad;
    if (sideBySide) {
        buttonWidth = (width - 2 * pad - gap) / 2;
        for (int i = 0; i < 2; ++i)
            buttonAtIndex(i)->setFrame({pad + float(i) * (buttonWidth + gap), y, buttonWidth, buttonHeight});
        y += buttonHeight + pad;
    } else {
        // Stacked: the other buttons in order, the cancel button last and set apart.
        for (int i = 0; i < count; ++i) {
            if (i == cancelButtonIndex())
                continue;
            buttonAtIndex(i)->setFrame({pad, y, buttonWidth, buttonHeight});
            y += buttonHeight + gap;
        }
        if (auto cancel = buttonAtIndex(cancelButtonIndex())) {
            if (count > 1)
                y += 4;
            cancel->setFrame({pad, y, buttonWidth, buttonHeight});
            y += buttonHeight + gap;
        }
        y += pad - gap;
    }
    float height = std::ceil(y);
    setBounds({0, 0, width, height});
    setCenter({screen.midX(), std::round(screen.midY() - 10)});
    setNeedsDisplay();
}

void AlertView::applyHiddenState(const Rect&)
{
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
    auto text = measureText();
    float x = std::round(b.x() + (b.width() - textWidth) / 2);
    float y = b.y() + ControlStyle::AlertPadding + 6;
    auto drawCentered = [&](const std::string& string, const Font& font, float height) {
        Rect r {x, y, textWidth, height};
        context.setFillColor(Color::fromWhite(0, 0.6f));
        TextLayout::draw(context, string, r.offset(0, -1), font, LineBreakMode::WordWrap, TextAlignment::Center);
        context.setFillColor(Color::white());
        TextLayout::draw(context, string, r, font, LineBreakMode::WordWrap, TextAlignment::Center);
        y += height + textGap;
    };
    if (text.titleHeight > 0)
        drawCentered(title_, *titleFont(), text.titleHeight);
    if (text.messageHeight > 0)
        drawCentered(message_, *messageFont(), text.messageHeight);
}

}  // namespace platform
