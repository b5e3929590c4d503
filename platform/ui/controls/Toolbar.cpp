/*
 * Lays out bar button items in a row across a bar and paints the bar's background. setItems builds
 * one BarButtonItemView for each non-null item and keeps itemViews_ in the same order as items_.
 * layoutSubviews measures each view and passes the sizes to layoutItems, a pure function that
 * turns them into frames. Changes to the bar style or tint are passed on to every item view.
 */
#include "platform/ui/controls/Toolbar.h"

#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"

#include <cmath>

namespace platform {

namespace {

// The space at each end of the bar and between neighbouring items.
constexpr float edgeMargin = 6;
constexpr float itemGap = 8;

}  // namespace

std::shared_ptr<Toolbar> Toolbar::create(const Rect& frame) { return std::make_shared<Toolbar>(frame); }

Toolbar::Toolbar(const Rect& frame) : View(frame) { setOpaque(false); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    for (auto& view : itemViews_)
        view->removeFromSuperview();
    itemViews_.clear();
    items_ = std::move(items);
    // Null items are dropped, so each position in items_ matches the same position in itemViews_,
    // which viewForItemAtIndex relies on.
    std::erase(items_, nullptr);
    for (auto& item : items_) {
        auto view = BarButtonItemView::create(item);
        view->setBarAppearance(barStyle_, tint_);
        itemViews_.push_back(view);
        addSubview(view);
        // The toolbar registers as an observer of each item.
        item->addObserver(sharedView());
    }
    setNeedsLayout();
    // Laying out at once gives the new views their frames before the next layout pass.
    layoutIfNeeded();
}

void Toolbar::setBarStyle(BarStyle style)
{
    barStyle_ = style;
    for (auto& view : itemViews_)
        view->setBarAppearance(barStyle_, tint_);
    setNeedsDisplay();
}

void Toolbar::setTintColor(std::optional<Color> tint)
{
    tint_ = tint;
    for (auto& view : itemViews_)
        view->setBarAppearance(barStyle_, tint_);
    setNeedsDisplay();
}

std::shared_ptr<BarButtonItemView> Toolbar::viewForItemAtIndex(size_t index) const
{
    return index < itemViews_.size() ? itemViews_[index] : nullptr;
}

Size Toolbar::sizeThatFits(Size size) const { return {size.width, ControlStyle::BarHeight}; }

std::vector<Rect> Toolbar::layoutItems(const std::vector<float>& widths, const std::vector<bool>& flexible, float barWidth,
                                       float barHeight, const std::vector<float>& heights)
{
    size_t count = widths.size();
    std::vector<Rect> frames(count);
    float fixed = 0;
    int flexibleCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (flexible[i])
            ++flexibleCount;
        else
            fixed += widths[i];
    }
    float gaps = count > 1 ? float(count - 1) * itemGap : 0;
    // The width left after margins, fixed items and gaps is shared equally by the flexible spaces
    // and never goes below 0. A 320-wide bar with items 60, flexible and 80 leaves 320 - 12 - 140
    // - 16 = 152, so the items start at x 6, 74 and 234.
    float spare = std::max(0.0f, barWidth - 2 * edgeMargin - fixed - gaps);
    float flexibleWidth = flexibleCount ? spare / float(flexibleCount) : 0;
    // Without flexible spaces the items keep to the left, as written.
    float x = edgeMargin;
    for (size_t i = 0; i < count; ++i) {
        float w = flexible[i] ? flexibleWidth : widths[i];
        float h = heights[i];
        // Each item is centred vertically, and its x and width are rounded to whole points, while
        // x itself keeps adding up unrounded.
        frames[i] = {std::round(x), std::round((barHeight - h) / 2), std::round(w), h};
        x += w + itemGap;
    }
    return frames;
}

void Toolbar::layoutSubviews()
{
    std::vector<float> widths, heights;
    std::vector<bool> flexible;
    for (auto& view : itemViews_) {
        // Each view is refreshed before it is measured, so its preferred size matches its item's
        // current state.
        view->refresh();
        widths.push_back(view->preferredWidth());
        heights.push_back(view->preferredHeight());
        flexible.push_back(view->item()->isFlexibleSpace());
    }
    Rect b = bounds();
    auto frames = layoutItems(widths, flexible, b.width(), b.height(), heights);
    for (size_t i = 0; i < itemViews_.size(); ++i)
        itemViews_[i]->setFrame(frames[i].offset(b.x(), b.y()));
}

void Toolbar::drawRect(GraphicsContext& context, const Rect&) { ControlPainter::drawBarBackground(context, bounds(), barStyle_, tint_); }

}  // namespace platform
