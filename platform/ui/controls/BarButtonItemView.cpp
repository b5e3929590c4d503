/*
 * Draws one bar item as a tappable control and reports its size to the bar that places it. create
 * wires touch-up-inside to the item's activate through a weak reference. The bar passes its colors
 * through setBarAppearance and calls refresh to pick up the item's enabled state. Drawing uses the
 * image if there is one, else a system glyph, else the title.
 */
#include "platform/ui/controls/BarButtonItemView.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

constexpr float glyphSize = 22;
constexpr float titlePadding = 10;

// Only four system items have a glyph; other system items fall back to their display title or draw
// nothing.
std::optional<ControlPainter::Glyph> glyphFor(const BarButtonItem& item)
{
    if (!item.systemItem())
        return std::nullopt;
    switch (*item.systemItem()) {
    case BarButtonItem::SystemItem::Action:
        return ControlPainter::Glyph::Action;
    case BarButtonItem::SystemItem::Refresh:
        return ControlPainter::Glyph::Refresh;
    case BarButtonItem::SystemItem::Stop:
        return ControlPainter::Glyph::Stop;
    case BarButtonItem::SystemItem::Search:
        return ControlPainter::Glyph::Magnifier;
    default:
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<BarButtonItemView> BarButtonItemView::create(std::shared_ptr<BarButtonItem> item)
{
    auto view = std::make_shared<BarButtonItemView>(std::move(item));
    std::weak_ptr<BarButtonItem> weakItem = view->item_;
    // Only touch-up-inside counts as a tap; activate itself checks whether the item is enabled.
    view->addTarget(ControlEvent::TouchUpInside, [weakItem](Control&) {
        if (auto item = weakItem.lock())
            item->activate();
    });
    return view;
}

BarButtonItemView::BarButtonItemView(std::shared_ptr<BarButtonItem> item) : item_(std::move(item))
{
    // Copies the item's enabled state at creation; refresh copies it again later.
    setEnabled(item_->isEnabled());
}

void BarButtonItemView::setBarAppearance(BarStyle style, std::optional<Color> tint)
{
    barStyle_ = style;
    tint_ = tint;
    setNeedsDisplay();
}

void BarButtonItemView::refresh()
{
    setEnabled(item_->isEnabled());
    setNeedsDisplay();
}

bool BarButtonItemView::isBordered() const
{
    // Spaces never get a border, even with a bordered style.
    return item_->style() != BarButtonItem::Style::Plain && !item_->isSpace();
}

float BarButtonItemView::preferredWidth() const
{
    // An explicit width wins over the measured one, even for spaces.
    if (item_->width() > 0)
        return item_->width();
    if (item_->isSpace())
        return 0;
    auto font = ControlStyle::boldFont(ControlStyle::BarButtonFontSize);
    std::string title = item_->displayTitle();
    float content = 0;
    // Content width is the image's width, else the 22-point glyph, else the title. Example: a
    // bordered item with a 40-point title asks for ceil(40 + 20) = 60, unless the bar minimum is
    // larger.
    if (item_->image())
        content = item_->image()->size().width;
    else if (glyphFor(*item_))
        content = glyphSize;
    else if (!title.empty())
        content = TextLayout::measure(title, *font).width;
    float padding = isBordered() ? titlePadding : ControlStyle::BarItemPadding;
    return std::max(ControlStyle::BarItemMinimumWidth, std::ceil(content + 2 * padding));
}

float BarButtonItemView::preferredHeight() const { return isBordered() ? ControlStyle::BarButtonHeight : ControlStyle::BarHeight; }

void BarButtonItemView::drawRect(GraphicsContext& context, const Rect&)
{
    if (item_->isSpace())
        return;
    Rect b = bounds();
    bool highlighted = isHighlighted();
    GraphicsStateSaver saver(context);
    // Disabled items draw at half opacity; the saver restores the context afterwards.
    if (!isEnabled())
        context.setAlpha(0.5f);
    if (isBordered()) {
        // An untinted Done button takes the Done tint. Any other bordered item takes the bar's
        // base color, made opaque.
        Color base = item_->style() == BarButtonItem::Style::Done && !tint_ ? ControlStyle::BarDoneTint
                                                                             : ControlPainter::barBaseColor(barStyle_, tint_);
        ControlPainter::drawBarButton(context, b, base.withAlpha(1), highlighted);
    } else if (highlighted) {
        // Plain items glow where the finger is.
        context.setFillColor(Color::fromWhite(1, 0.3f));
        context.beginPath();
        // A 36-point circle centered in the bounds.
        context.addEllipseInRect(Rect {b.midX() - 18, b.midY() - 18, 36, 36});
        context.fillPath();
    }
    Point c = b.center();
    if (auto& image = item_->image()) {
        Size s = image->size();
        context.drawImage(*image, Rect {std::round(c.x - s.width / 2), std::round(c.y - s.height / 2), s.width, s.height});
        return;
    }
    if (auto glyph = glyphFor(*item_)) {
        Rect glyphRect {c.x - glyphSize / 2, c.y - glyphSize / 2, glyphSize, glyphSize};
        // Drawn twice: first a dark copy shifted by -1 in y as a shadow, then white on top.
        ControlPainter::drawGlyph(context, *glyph, glyphRect.offset(0, -1), Color::fromWhite(0, 0.45f));
        ControlPainter::drawGlyph(context, *glyph, glyphRect, Color::white());
        return;
    }
    std::string title = item_->displayTitle();
    if (title.empty())
        return;
    auto font = ControlStyle::boldFont(ControlStyle::BarButtonFontSize);
    Size size = TextLayout::measure(title, *font);
    // The title is capped at 4 points narrower than the bounds and truncated at the tail beyond
    // that.
    float width = std::min(size.width, b.width() - 4);
    Point origin {std::round(c.x - width / 2), std::round(c.y - size.height / 2)};
    context.setFillColor(Color::fromWhite(0, 0.45f));
    // Uses the same shadow-then-white pass as the glyphs, one point apart.
    TextLayout::drawLine(context, title, origin.translated(0, -1), width + 1, *font, LineBreakMode::TruncateTail);
    context.setFillColor(Color::white());
    TextLayout::drawLine(context, title, origin, width + 1, *font, LineBreakMode::TruncateTail);
}

}  // namespace platform
