#pragma once

#include "platform/ui/View.h"
#include "platform/ui/controls/BarStyle.h"

#include <optional>
#include <vector>

namespace platform {

class BarButtonItem;
class BarButtonItemView;

// A glossy bar of items laid out left to right. Flexible spaces share the
// width the other items leave.
class Toolbar : public View {
public:
    static std::shared_ptr<Toolbar> create(const Rect& frame = {});
    explicit Toolbar(const Rect& frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>>, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color>);

    // The view that shows the item at that position.
    std::shared_ptr<BarButtonItemView> viewForItemAtIndex(size_t) const;

    // Frames of items of these widths across a bar (0 = flexible space).
    static std::vector<Rect> layoutItems(const std::vector<float>& widths, const std::vector<bool>& flexible, float barWidth,
                                         float barHeight, const std::vector<float>& heights);

    void layoutSubviews() override;
    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size size) const override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<BarButtonItemView>> itemViews_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
};

}  // namespace platform
