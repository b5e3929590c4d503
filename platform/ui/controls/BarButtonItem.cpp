/*
 * Holds the model of a bar item and tells the views that show it about changes. The factories set
 * what the item shows and its style. The setters store a value and call changed, which lays out
 * and redraws each observer view that is still alive. Observers are held weakly, so a view that
 * goes away drops out without unregistering. activate runs the action only while the item is
 * enabled.
 */
#include "platform/ui/controls/BarButtonItem.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::createSystem(SystemItem item, Action action)
{
    std::shared_ptr<BarButtonItem> result(new BarButtonItem);
    result->systemItem_ = item;
    // System items pick their own style: Done gets Done; Cancel, Edit and Save are bordered; the
    // rest are plain.
    switch (item) {
    case SystemItem::Done:
        result->style_ = Style::Done;
        break;
    case SystemItem::Cancel:
    case SystemItem::Edit:
    case SystemItem::Save:
        result->style_ = Style::Bordered;
        break;
    default:
        result->style_ = Style::Plain;
        break;
    }
    result->action_ = std::move(action);
    return result;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithTitle(std::string title, Style style, Action action)
{
    std::shared_ptr<BarButtonItem> result(new BarButtonItem);
    result->title_ = std::move(title);
    result->style_ = style;
    result->action_ = std::move(action);
    return result;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithImage(std::shared_ptr<const Image> image, Style style, Action action)
{
    std::shared_ptr<BarButtonItem> result(new BarButtonItem);
    result->image_ = std::move(image);
    result->style_ = style;
    result->action_ = std::move(action);
    return result;
}

std::string BarButtonItem::displayTitle() const
{
    // An explicit title wins. A system item without one shows its name, and icon and space items
    // show none.
    if (!title_.empty() || !systemItem_)
        return title_;
    switch (*systemItem_) {
    case SystemItem::Done:
        return "Done";
    case SystemItem::Cancel:
        return "Cancel";
    case SystemItem::Edit:
        return "Edit";
    case SystemItem::Save:
        return "Save";
    default:
        return {};
    }
}

void BarButtonItem::setTitle(std::string title)
{
    title_ = std::move(title);
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<const Image> image)
{
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setStyle(Style style)
{
    style_ = style;
    changed();
}

void BarButtonItem::setWidth(float width)
{
    // Negative widths become 0, and so do NaN and infinity; 0 lets the bar choose.
    width_ = std::isfinite(width) ? std::max(0.0f, width) : 0;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    // An unchanged value returns early, so no observer lays out again.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void BarButtonItem::activate()
{
    if (!enabled_ || !action_)
        return;
    // The action may drop the last other reference to the item.
    auto self = shared_from_this();
    auto action = action_;
    action(*this);
}

void BarButtonItem::addObserver(const std::shared_ptr<View>& view)
{
    // Expired entries are pruned on each add, and a view already present is not added twice.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& observer : observers_) {
        if (observer.lock() == view)
            return;
    }
    observers_.push_back(view);
}

void BarButtonItem::changed()
{
    // Loops over a copy, so observers added or pruned during a view's layout don't disturb the
    // loop.
    auto observers = observers_;
    for (const auto& weak : observers) {
        if (auto view = weak.lock()) {
            view->setNeedsLayout();
            view->layoutIfNeeded();
            view->setNeedsDisplay();
        }
    }
}

}  // namespace platform
