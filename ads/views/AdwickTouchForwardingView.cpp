/*
 * Passes each of the four touch phases, unchanged, to the responder held weakly as its delegate.
 * When that delegate no longer exists, the touch is simply dropped rather than handled here.
 */
#include "ads/views/AdwickTouchForwardingView.h"

using namespace platform;

std::shared_ptr<AdwickTouchForwardingView> AdwickTouchForwardingView::create(const Rect& frame,
                                                                             std::weak_ptr<Responder> delegate)
{
    return std::make_shared<AdwickTouchForwardingView>(frame, std::move(delegate));
}

AdwickTouchForwardingView::AdwickTouchForwardingView(const Rect& frame, std::weak_ptr<Responder> delegate)
    : View(frame), delegate_(std::move(delegate))
{
    // A clear, non-opaque background lets the pages above it and whatever lies behind show
    // through, so the view adds nothing visible.
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

void AdwickTouchForwardingView::touchesBegan(const TouchSet& touches, const Event& event)
{
    // The delegate is locked anew on every call, so if it was freed after the previous touch, this
    // phase quietly does nothing.
    if (auto target = delegate())
        target->touchesBegan(touches, event);
}

void AdwickTouchForwardingView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto target = delegate())
        target->touchesMoved(touches, event);
}

void AdwickTouchForwardingView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto target = delegate())
        target->touchesEnded(touches, event);
}

void AdwickTouchForwardingView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto target = delegate())
        target->touchesCancelled(touches, event);
}
