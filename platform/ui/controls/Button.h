#pragma once

#include "platform/gfx/Image.h"
#include "platform/ui/controls/Control.h"

#include <array>
#include <optional>
#include <string>

namespace platform {

class Font;

enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 3 };

// A push button: a title and an image side by side, centred, over a
// background that is either the rounded white button or a background image.
// Titles, colours and images are set per state; a state without its own
// value uses the normal one.
class Button : public Control {
public:
    enum class Type { Custom = 0, RoundedRect = 1 };

    static std::shared_ptr<Button> create(Type = Type::RoundedRect, const Rect& frame = {});
    Button(Type, const Rect& frame);

    Type buttonType() const { return type_; }

    void setTitle(std::string, ControlState = ControlState::Normal);
    void setTitleColor(Color, ControlState = ControlState::Normal);
    void setImage(std::shared_ptr<const Image>, ControlState = ControlState::Normal);
    void setBackgroundImage(std::shared_ptr<const Image>, ControlState = ControlState::Normal);
    std::string titleForState(ControlState) const;
    std::optional<Color> titleColorForState(ControlState) const;
    std::shared_ptr<const Image> imageForState(ControlState) const;
    std::shared_ptr<const Image> backgroundImageForState(ControlState) const;

    ControlState state() const;
    std::string currentTitle() const { return titleForState(state()); }

    const std::shared_ptr<Font>& font() const { return font_; }
    void setFont(std::shared_ptr<Font>);

    // Dim the image while highlighted (for image-only buttons).
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool flag) { adjustsImageWhenHighlighted_ = flag; }

    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size) const override;

private:
    static constexpr size_t StateCount = 4;
    template<typename T>
    static T lookup(const std::array<std::optional<T>, StateCount>&, ControlState);

    Type type_;
    std::array<std::optional<std::string>, StateCount> titles_;
    std::array<std::optional<Color>, StateCount> titleColors_;
    std::array<std::optional<std::shared_ptr<const Image>>, StateCount> images_;
    std::array<std::optional<std::shared_ptr<const Image>>, StateCount> backgroundImages_;
    std::shared_ptr<Font> font_;
    bool adjustsImageWhenHighlighted_ = true;
};

}  // namespace platform
