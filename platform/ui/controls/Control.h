#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace platform {

// The events a control sends to its targets.
namespace ControlEvent {
inline constexpr unsigned TouchDown = 1 << 0;
inline constexpr unsigned TouchDragInside = 1 << 2;
inline constexpr unsigned TouchDragOutside = 1 << 3;
inline constexpr unsigned TouchUpInside = 1 << 6;
inline constexpr unsigned TouchUpOutside = 1 << 7;
inline constexpr unsigned TouchCancel = 1 << 8;
inline constexpr unsigned ValueChanged = 1 << 12;
}  // namespace ControlEvent

// A view that tracks one finger and tells its targets what happened:
// touch-down, touch-up inside or outside, cancel. While the finger is down
// and within reach of the control it is highlighted.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool);
    bool isSelected() const { return selected_; }
    void setSelected(bool);
    bool isTracking() const { return tracking_; }

    // The action runs for every event in the mask. Actions are called in the
    // order they were added. A target that may go away should capture a weak
    // pointer.
    void addTarget(unsigned events, Action);
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(unsigned events);

    std::shared_ptr<View> hitTest(Point, const Event*) override;

    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;

    // How far outside its bounds a finger may stray and still count as inside.
    static constexpr float TrackingSlop = 40;

protected:
    // Subclasses redraw or relayout when the state changes.
    virtual void stateDidChange() { setNeedsDisplay(); }
    bool isTouchInside(Point) const;

private:
    struct Target {
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
};

}  // namespace platform
