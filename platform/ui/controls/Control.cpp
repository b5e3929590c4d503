/*
 * Implements the state flags and single-finger tracking shared by the controls. The touch handlers
 * first change the highlighted flag through setHighlighted and then send one control event, so
 * stateDidChange runs before the targets hear of the event. tracking_ ties a touch sequence
 * together: only touchesBegan on an enabled control sets it, and the moved, ended and cancelled
 * handlers do nothing unless it is set.
 */
#include "platform/ui/controls/Control.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace platform {

Control::Control(const Rect& frame) : View(frame) { setOpaque(false); }

void Control::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Disabling drops the highlight directly rather than through setHighlighted, so only one
    // stateDidChange call follows.
    if (!enabled)
        highlighted_ = false;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateDidChange();
}

void Control::addTarget(unsigned events, Action action)
{
    if (action)
        targets_.push_back({events, std::move(action)});
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may release the control or change its targets: work on a copy
    // and keep the control alive until the actions have run.
    auto self = weak_from_this().lock();
    auto targets = targets_;
    // A target runs when its mask shares any bit with the events being sent.
    for (auto& target : targets) {
        if (target.events & events)
            target.action(*this);
    }
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    // A disabled control is never returned as the hit view, and neither are any of its subviews.
    if (!enabled_)
        return nullptr;
    return View::hitTest(point, event);
}

bool Control::isTouchInside(Point point) const
{
    // The negative inset grows the bounds by TrackingSlop on every side, so a 100×44 control
    // accepts points within a 180×124 area.
    return bounds().inset(-TrackingSlop, -TrackingSlop).contains(point);
}

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    if (!enabled_ || touches.empty())
        return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!tracking_ || touches.empty())
        return;
    // Only the first touch of the set is tested.
    bool inside = isTouchInside(touches.front()->locationInView(this));
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!tracking_ || touches.empty())
        return;
    tracking_ = false;
    bool inside = isTouchInside(touches.front()->locationInView(this));
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&)
{
    // No touch location is needed here, so an empty set is accepted.
    if (!tracking_)
        return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace platform
