/*
 * Records each touch that begins or ends on the view, then passes it up the responder chain.
 */
#include "ads/views/AdwickPlainView.h"

using namespace platform;

std::shared_ptr<AdwickPlainView> AdwickPlainView::create(const Rect& frame) { return std::make_shared<AdwickPlainView>(frame); }

AdwickPlainView::AdwickPlainView(const Rect& frame) : View(frame) { setUserInteractionEnabled(true); }

void AdwickPlainView::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Begins are recorded with false as the end flag, and ends with true.
    recorder_.record(touches, false, *this);
    Responder::touchesBegan(touches, event);
}

void AdwickPlainView::touchesEnded(const TouchSet& touches, const Event& event)
{
    recorder_.record(touches, true, *this);
    Responder::touchesEnded(touches, event);
}
