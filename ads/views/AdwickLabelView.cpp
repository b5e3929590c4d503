/*
 * Records each touch that begins or ends on a flex label, then hands it on to Responder.
 */
#include "ads/views/AdwickLabelView.h"

using namespace platform;

std::shared_ptr<AdwickLabelView> AdwickLabelView::create(const Rect& frame)
{
    return std::make_shared<AdwickLabelView>(frame);
}

// Enabled, so the label receives touches to record at all.
AdwickLabelView::AdwickLabelView(const Rect& frame) : Label(frame) { setUserInteractionEnabled(true); }

void AdwickLabelView::touchesBegan(const TouchSet& touches, const Event& event)
{
    recorder_.record(touches, false, *this);
    Responder::touchesBegan(touches, event);
}

void AdwickLabelView::touchesEnded(const TouchSet& touches, const Event& event)
{
    recorder_.record(touches, true, *this);
    Responder::touchesEnded(touches, event);
}
