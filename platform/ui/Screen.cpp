/*
 * Holds the one process-wide screen: the frame left to the application depends on whether the
 * application hides the status bar, and the pixel scale can change within limits.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

#include <cmath>

namespace platform {

Screen& Screen::mainScreen()
{
    // Process-wide service: created on first use, never freed.
    static auto* screen = new Screen;
    return *screen;
}

Rect Screen::applicationFrame() const
{
    if (Application::shared().isStatusBarHidden())
        return bounds();
    // Example: with the bar shown this gives x 0, y 20, 320 × 460.
    return {0, StatusBarHeight, Width, Height - StatusBarHeight};
}

void Screen::setScale(float scale)
{
    // A rejected value, such as NaN or 5, leaves the last accepted scale, which is 2 at start.
    if (std::isfinite(scale) && scale >= 1 && scale <= 4)
        scale_ = scale;
}

}  // namespace platform
