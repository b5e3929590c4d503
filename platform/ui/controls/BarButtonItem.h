#pragma once

#include "platform/gfx/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

// One item of a toolbar or navigation bar: a system item (Done, a flexible
// space, the action, refresh and stop glyphs, …), a titled button or an
// image. Items are models; the bars that show them make their own views and
// follow changes to the item. One item may stand in several places.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class Style { Plain = 0, Bordered = 1, Done = 2 };
    enum class SystemItem {
        Done = 0,
        Cancel = 1,
        Edit = 2,
        Save = 3,
        Add = 4,
        FlexibleSpace = 5,
        FixedSpace = 6,
        Compose = 7,
        Reply = 8,
        Action = 9,
        Organize = 10,
        Bookmarks = 11,
        Search = 12,
        Refresh = 13,
        Stop = 14,
    };
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> createSystem(SystemItem, Action = {});
    static std::shared_ptr<BarButtonItem> createWithTitle(std::string title, Style, Action = {});
    static std::shared_ptr<BarButtonItem> createWithImage(std::shared_ptr<const Image>, Style, Action = {});

    std::optional<SystemItem> systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == SystemItem::FlexibleSpace; }
    bool isSpace() const { return isFlexibleSpace() || systemItem_ == SystemItem::FixedSpace; }
    // The title a bar shows: the item's own, or the system item's name.
    std::string displayTitle() const;

    const std::string& title() const { return title_; }
    void setTitle(std::string);
    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image>);
    Style style() const { return style_; }
    void setStyle(Style);
    // 0 lets the bar choose.
    float width() const { return width_; }
    void setWidth(float);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return bool(action_); }

    // What a tap does: the action, when the item is enabled.
    void activate();

    // Bars that show the item are told when it changes.
    void addObserver(const std::shared_ptr<View>&);

private:
    BarButtonItem() = default;
    void changed();

    std::optional<SystemItem> systemItem_;
    std::string title_;
    std::shared_ptr<const Image> image_;
    Style style_ = Style::Plain;
    float width_ = 0;
    bool enabled_ = true;
    int tag_ = 0;
    Action action_;
    std::vector<std::weak_ptr<View>> observers_;
};

}  // namespace platform
