#pragma once

#include <memory>
#include <string>

namespace platform {

class BarButtonItem;
class View;

// What a navigation bar shows for one screen: a title and the buttons left
// and right of it. The bar that shows the item follows its changes.
class NavigationItem {
public:
    static std::shared_ptr<NavigationItem> create(std::string title = {});
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem>, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem>, bool animated = false);

private:
    friend class NavigationBar;
    void changed();

    std::string title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::weak_ptr<View> bar_;
};

}  // namespace platform
