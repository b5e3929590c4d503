/*
 * Draws a flex image and records the touches that begin or end on it. Without a bevel the image is
 * stretched over the bounds; with one it is shrunk by the bevel width on each side, clipped to
 * rounded corners and outlined by the two-tone stroke.
 */
#include "ads/views/AdwickImageView.h"

#include "ads/views/AdwickOldSchoolSingleAdView.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/Image.h"

using namespace platform;

std::shared_ptr<AdwickImageView> AdwickImageView::create(const Rect& frame, std::shared_ptr<const Image> image)
{
    return std::make_shared<AdwickImageView>(frame, std::move(image));
}

AdwickImageView::AdwickImageView(const Rect& frame, std::shared_ptr<const Image> image)
    : View(frame), image_(std::move(image))
{
    // Clear and not opaque, so what lies beneath shows through the image's transparent parts and
    // the bevel's corners.
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(true);
}

void AdwickImageView::setImage(std::shared_ptr<const Image> image)
{
    image_ = std::move(image);
    setNeedsDisplay();
}

// Each bevel setter redraws, since drawRect reads the fields at every drawing.
void AdwickImageView::setBeveled(bool flag) { beveled_ = flag; setNeedsDisplay(); }
void AdwickImageView::setBevelWidth(float width) { bevelWidth_ = width; setNeedsDisplay(); }
void AdwickImageView::setBevelRadius(float radius) { bevelRadius_ = radius; setNeedsDisplay(); }
void AdwickImageView::setBevelCornerMeetingPoint(float m) { bevelCornerMeetingPoint_ = m; setNeedsDisplay(); }
void AdwickImageView::setBevelDarkColor(Color color) { bevelDarkColor_ = color; setNeedsDisplay(); }
void AdwickImageView::setBevelLightColor(Color color) { bevelLightColor_ = color; setNeedsDisplay(); }

void AdwickImageView::drawRect(GraphicsContext& context, const Rect&)
{
    if (!image_)
        return;
    Rect b = bounds();
    if (!beveled_) {
        context.drawImage(*image_, b);
        return;
    }
    float x = b.origin.x, y = b.origin.y, bw = bevelWidth_;
    // The image keeps a bevel width clear on every side: bounds of 50 by 50 with a width of 0.5
    // leave 49 by 49.
    Size imageSize(b.width() - 2 * bw, b.height() - 2 * bw);
    AdwickOldSchoolSingleAdView::Bevel bevel {bw, bevelRadius_, bevelCornerMeetingPoint_, bevelDarkColor_, bevelLightColor_};
    {
        GraphicsStateSaver clip(context);
        AdwickOldSchoolSingleAdView::clipToBevelledCorners(context, b.origin, imageSize, bevel);
        // A y-up drawing call through a flip about the image's own rows: the
        // picture stands upright, 2b below the top edge.
        GraphicsStateSaver flip(context);
        context.translate(0, y + imageSize.height + bw);
        context.scaleBy(1, -1);
        context.translate(0, -y - bw);
        context.drawImageFlipped(*image_, Rect(x, y, imageSize.width, imageSize.height));
    }
    // Stroked after the clip is restored, so the bevel lines are not cut off by the rounded clip.
    AdwickOldSchoolSingleAdView::strokeBevel(context, b.origin, imageSize, bevel);
}

void AdwickImageView::touchesBegan(const TouchSet& touches, const Event& event)
{
    recorder_.record(touches, false, *this);
    // Passed on after recording, so the container and the views beneath see the same touch.
    Responder::touchesBegan(touches, event);
}

void AdwickImageView::touchesEnded(const TouchSet& touches, const Event& event)
{
    recorder_.record(touches, true, *this);
    Responder::touchesEnded(touches, event);
}
