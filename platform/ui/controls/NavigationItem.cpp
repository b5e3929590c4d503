/*
 * Holds one screen's title and bar buttons, and turns each change into an immediate layout of the
 * bar it is linked to.
 */
#include "platform/ui/controls/NavigationItem.h"

#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<NavigationItem> NavigationItem::create(std::string title)
{
    return std::make_shared<NavigationItem>(std::move(title));
}

void NavigationItem::setTitle(std::string title)
{
    // Setting the same title again skips the relayout.
    if (title == title_)
        return;
    title_ = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    right_ = std::move(item);
    changed();
}

void NavigationItem::changed()
{
    // When no bar is linked, or the linked bar no longer exists, the change is only stored.
    if (auto bar = bar_.lock()) {
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
    }
}

}  // namespace platform
