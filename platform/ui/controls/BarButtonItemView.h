#pragma once

#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/BarStyle.h"
#include "platform/ui/controls/Control.h"

#include <optional>

namespace platform {

// The view a bar makes for one of its items: a bordered button, a glyph or an
// image, in the bar's style and tint. A tap activates the item.
class BarButtonItemView : public Control {
public:
    static std::shared_ptr<BarButtonItemView> create(std::shared_ptr<BarButtonItem>);
    explicit BarButtonItemView(std::shared_ptr<BarButtonItem>);

    const std::shared_ptr<BarButtonItem>& item() const { return item_; }
    void setBarAppearance(BarStyle, std::optional<Color> tint);
    // Takes over the item's enabled state and redraws.
    void refresh();

    bool isBordered() const;
    // The width the item wants on a bar (its own width when it sets one).
    float preferredWidth() const;
    float preferredHeight() const;

    void drawRect(GraphicsContext&, const Rect&) override;

private:
    std::shared_ptr<BarButtonItem> item_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
};

}  // namespace platform
