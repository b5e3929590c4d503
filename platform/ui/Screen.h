#pragma once

#include "platform/gfx/Rect.h"

namespace platform {

// The phone's one screen: 320 × 480 points at 2 pixels a point. The status
// bar takes the top 20 points unless the application hides it; the rest is
// the application frame.
class Screen {
public:
    static Screen& mainScreen();

    static constexpr float Width = 320;
    static constexpr float Height = 480;
    static constexpr float StatusBarHeight = 20;

    Rect bounds() const { return {0, 0, Width, Height}; }
    Rect applicationFrame() const;
    float scale() const { return scale_; }
    // The desktop shell may show the screen at another density.
    void setScale(float scale);

private:
    Screen() = default;
    float scale_ = 2;
};

}  // namespace platform
