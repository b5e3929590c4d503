/*
 * Draws an alert or action-sheet button. The kind picks the painted background and the title
 * colours. The title goes on one line, centred, with a shadow copy drawn first.
 */
#include "platform/ui/controls/PanelButton.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

std::shared_ptr<PanelButton> PanelButton::create(std::string title, Kind kind)
{
    return std::make_shared<PanelButton>(std::move(title), kind);
}

PanelButton::PanelButton(std::string title, Kind kind) : title_(std::move(title)), kind_(kind) {}

void PanelButton::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    bool highlighted = isHighlighted();
    // The default is white text over a half-black shadow one point up; only a plain sheet button
    // that is not pressed changes it.
    Color text = Color::white();
    Color shadow = Color::fromWhite(0, 0.5f);
    float shadowY = -1;
    switch (kind_) {
    case Kind::Alert:
    case Kind::AlertCancel:
        ControlPainter::drawAlertButton(context, b, kind_ == Kind::AlertCancel, highlighted);
        break;
    case Kind::Sheet:
        ControlPainter::drawSheetButton(context, b, ControlPainter::SheetButtonKind::Normal, highlighted);
        if (!highlighted) {
            text = ControlStyle::SheetButtonTitle;
            // A dark title with a light shadow one point down.
            shadow = Color::fromWhite(1, 0.8f);
            shadowY = 1;
        }
        break;
    case Kind::SheetDestructive:
        ControlPainter::drawSheetButton(context, b, ControlPainter::SheetButtonKind::Destructive, highlighted);
        break;
    case Kind::SheetCancel:
        ControlPainter::drawSheetButton(context, b, ControlPainter::SheetButtonKind::Cancel, highlighted);
        break;
    }
    // Alert titles are 18 points, and sheet titles are 19.
    auto font = ControlStyle::boldFont(kind_ == Kind::Alert || kind_ == Kind::AlertCancel ? 18 : 19);
    Size size = TextLayout::measure(title_, *font);
    // The title keeps 8 points clear of each side, and a longer title is cut in the middle.
    float width = std::min(size.width, b.width() - 16);
    Point origin {std::round(b.midX() - width / 2), std::round(b.midY() - size.height / 2)};
    context.setFillColor(shadow);
    // The shadow copy goes first so that the title covers it.
    TextLayout::drawLine(context, title_, origin.translated(0, shadowY), width + 1, *font, LineBreakMode::TruncateMiddle);
    context.setFillColor(text);
    TextLayout::drawLine(context, title_, origin, width + 1, *font, LineBreakMode::TruncateMiddle);
}

}  // namespace platform
