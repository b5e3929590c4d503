#pragma once

#include "platform/gfx/Rect.h"
#include "platform/gfx/Transform3D.h"

#include <memory>
#include <vector>

namespace platform {

class GraphicsContext;
class Image;
class View;
class Window;
struct LayerProperties;

// Turns views into pixels, with no display: the visible windows back to
// front at a moment of the clock, each view as its layer's presentation shows
// it then (position, bounds, transform in perspective, opacity, background,
// cached drawing, clipping, running transitions), then the status bar. Tests
// take their screenshots here; the desktop shell shows the same image.
class Compositor {
public:
    explicit Compositor(float scale);
    // At the main screen's scale.
    Compositor();

    float scale() const { return scale_; }

    // The whole screen at the clock's time, or at `time`.
    std::shared_ptr<Image> renderScreen() const;
    std::shared_ptr<Image> renderScreen(double time) const;
    // Draws the windows (in screen points) onto a context.
    void drawWindows(GraphicsContext&, const std::vector<std::shared_ptr<Window>>&, double time) const;

    // A view and its subviews in the view's own bounds space: its position,
    // transform, opacity and any transition running on it are not applied.
    static void renderView(GraphicsContext&, View&, double time);
    static std::shared_ptr<Image> snapshot(View&, float scale, double time);

    // Whether something in the windows still moves after `time`.
    static bool isAnimating(const std::vector<std::shared_ptr<Window>>&, double time);
    // Whether a frame at `time` would draw some view afresh (a view that
    // asked to be redrawn, or one never drawn, is visible).
    static bool needsDisplay(const std::vector<std::shared_ptr<Window>>&, double time);
    // What a frame with nobody to look at it must still do: lay out the
    // windows and bring the drawing of every view the frame would show up to
    // date (so views learn when they are first drawn), at this compositor's
    // scale, without compositing a picture.
    void displayWindows(const std::vector<std::shared_ptr<Window>>&, double time) const;

    // Eye distance of the perspective a flip is seen in, for a layer of this size.
    static float flipEyeDistance(const Rect& bounds);

private:
    float scale_;
};

}  // namespace platform
