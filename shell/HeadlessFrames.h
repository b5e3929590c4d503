#pragma once

#include <optional>

namespace shell {

// The frames of a run with no display, drawn when the window would draw
// them: while anything on screen moves or has changed, one frame per
// interval of the runner's clock (real or virtual), and one more after the
// last movement; none while the screen is still. Nobody looks at these
// frames, so they composite nothing: they lay out and draw the views that
// would show (docs/application.md), so whatever happens when a view is first
// drawn happens at the moment it would in the window.
class HeadlessFrames {
public:
    // The window's rate: the toolkit's frame clock ticks at 60 Hz.
    static constexpr double interval = 1.0 / 60;

    // Views are drawn at `scale` pixels a point (the screenshots' scale, so
    // a screenshot finds their drawings ready).
    explicit HeadlessFrames(float scale) : scale_(scale) {}

    // Draws a frame if one is wanted and due: the last frame is an interval
    // old. When the clock stands still (a virtual clock while the runner waits
    // for the network), a change is drawn at once. Returns whether it drew.
    bool drawIfDue(bool clockStandsStill = false);
    // The clock time of the next frame, when one is wanted.
    std::optional<double> nextDue() const;
    // A frame the runner drew itself (a screenshot) at the clock's time.
    void didDraw();

    int count() const { return count_; }

private:
    bool changed(double now) const;
    bool moving(double now) const;

    float scale_;
    std::optional<double> lastFrame_;
    bool movedAtLastFrame_ = false;
    int count_ = 0;
};

}  // namespace shell
