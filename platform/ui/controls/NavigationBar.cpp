/*
 * Lays out a navigation bar from its stack of items. Every change to the stack, or to the top
 * item, ends in an immediate layout pass. That pass swaps the left and right button views to match
 * the top item, places them at the edges and fits the centred title between them. Only the top
 * item points back at the bar, so only its changes relayout the bar.
 */
#include "platform/ui/controls/NavigationBar.h"

#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/NavigationItem.h"

#include <cmath>

namespace platform {

namespace {

// The space between the bar's ends and the buttons, and between the buttons and the title.
constexpr float edgeMargin = 5;
constexpr float titleGap = 6;

}  // namespace

std::shared_ptr<NavigationBar> NavigationBar::create(const Rect& frame) { return std::make_shared<NavigationBar>(frame); }

NavigationBar::NavigationBar(const Rect& frame) : View(frame), titleLabel_(Label::create())
{
    setOpaque(false);
    titleLabel_->setFont(ControlStyle::boldFont(ControlStyle::BarTitleFontSize));
    titleLabel_->setTextColor(ControlStyle::BarTitleColor);
    titleLabel_->setShadowColor(ControlStyle::BarTitleShadow);
    titleLabel_->setShadowOffset({0, -1});
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    // The title shrinks down to 14 points so it fits the width left between the buttons.
    titleLabel_->setMinimumFontSize(14);
    addSubview(titleLabel_);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool)
{
    // Old items lose their link to the bar, so their later changes no longer relayout it; null
    // entries are dropped from the new list.
    for (auto& item : items_)
        item->bar_.reset();
    items_ = std::move(items);
    std::erase(items_, nullptr);
    itemsChanged();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool)
{
    // A null item is ignored.
    if (!item)
        return;
    items_.push_back(std::move(item));
    itemsChanged();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool)
{
    if (items_.empty())
        return nullptr;
    auto item = items_.back();
    items_.pop_back();
    // The popped item is unlinked so that it no longer relayouts the bar.
    item->bar_.reset();
    itemsChanged();
    return item;
}

void NavigationBar::itemsChanged()
{
    // Only the top item is linked back to the bar. An empty stack leaves the bar with no title and
    // no buttons after layout.
    if (auto top = topItem())
        top->bar_ = sharedView();
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::setBarStyle(BarStyle style)
{
    barStyle_ = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::setTintColor(std::optional<Color> tint)
{
    tint_ = tint;
    setNeedsLayout();
    setNeedsDisplay();
}

// The width asked for is kept; the height is always the bar height.
Size NavigationBar::sizeThatFits(Size size) const { return {size.width, ControlStyle::BarHeight}; }

void NavigationBar::syncItemView(std::shared_ptr<BarButtonItemView>& view, const std::shared_ptr<BarButtonItem>& item)
{
    // A view is kept only while it shows the same item; otherwise it is removed and, if there is a
    // new item, built again.
    if (view && view->item() != item) {
        view->removeFromSuperview();
        view.reset();
    }
    if (item && !view) {
        view = BarButtonItemView::create(item);
        addSubview(view);
        // The bar registers as the item's observer each time a view is built for it.
        item->addObserver(sharedView());
    }
    if (view) {
        // Style and tint are applied to existing views here as well, which is why setBarStyle and
        // setTintColor request a layout.
        view->setBarAppearance(barStyle_, tint_);
        view->refresh();
    }
}

void NavigationBar::layoutSubviews()
{
    auto top = topItem();
    syncItemView(leftView_, top ? top->leftBarButtonItem() : nullptr);
    syncItemView(rightView_, top ? top->rightBarButtonItem() : nullptr);
    Rect b = bounds();
    float left = b.x() + edgeMargin, right = b.maxX() - edgeMargin;
    auto place = [&](const std::shared_ptr<BarButtonItemView>& view, bool atLeft) {
        if (!view)
            return;
        float w = view->preferredWidth(), h = view->preferredHeight();
        float x = atLeft ? left : right - w;
        // The view is centred vertically and rounded to whole points.
        view->setFrame({x, std::round(b.y() + (b.height() - h) / 2), w, h});
        if (atLeft)
            left += w + titleGap;
        else
            right -= w + titleGap;
    };
    place(leftView_, true);
    place(rightView_, false);
    // The title stays centred on the bar while it clears the buttons.
    float half = std::max(0.0f, std::min(b.midX() - left, right - b.midX()));
    titleLabel_->setText(top ? top->title() : std::string {});
    titleLabel_->setFrame({b.midX() - half, b.y(), 2 * half, b.height()});
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect&)
{
    // Only the background is drawn here, because the title and the buttons are subviews.
    ControlPainter::drawBarBackground(context, bounds(), barStyle_, tint_);
}

}  // namespace platform
