#pragma once

#include "platform/ui/View.h"
#include "platform/ui/controls/BarStyle.h"

#include <optional>
#include <vector>

namespace platform {

class BarButtonItemView;
class Label;
class NavigationItem;

// The bar at the top of a screen: the top item's title in the middle, its
// left and right buttons at the ends. Other views may be added to the bar
// (a spinner, say); the bar leaves them where they are put.
class NavigationBar : public View {
public:
    static std::shared_ptr<NavigationBar> create(const Rect& frame = {});
    explicit NavigationBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>>, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem>, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color>);

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<BarButtonItemView>& leftItemView() const { return leftView_; }
    const std::shared_ptr<BarButtonItemView>& rightItemView() const { return rightView_; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size size) const override;

private:
    void itemsChanged();
    void syncItemView(std::shared_ptr<BarButtonItemView>&, const std::shared_ptr<class BarButtonItem>&);

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<BarButtonItemView> leftView_;
    std::shared_ptr<BarButtonItemView> rightView_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
};

}  // namespace platform
