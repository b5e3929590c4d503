/*
 * Draws one shared, immutable image either stretched over the view's bounds or at its own size
 * centred in them. The factories size the frame from the image when no frame is given, and the
 * setters ask for a redraw so drawRect picks up the new image or mode. The view starts non-opaque
 * with user interaction off.
 */
#include "platform/ui/controls/ImageView.h"

#include "platform/gfx/GraphicsContext.h"

#include <cmath>

namespace platform {

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<const Image> image)
{
    // A null image gives a zero-sized frame at the origin.
    Size size = image ? image->size() : Size {};
    return std::make_shared<ImageView>(Rect {{}, size}, std::move(image));
}

std::shared_ptr<ImageView> ImageView::create(const Rect& frame, std::shared_ptr<const Image> image)
{
    return std::make_shared<ImageView>(frame, std::move(image));
}

ImageView::ImageView(const Rect& frame, std::shared_ptr<const Image> image) : View(frame), image_(std::move(image))
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    // Compares pointers, not pixels: setting the same shared image again skips the redraw, while
    // an equal copy in a different object still redraws.
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode)
{
    // Redraws even when the mode is unchanged.
    contentMode_ = mode;
    setNeedsDisplay();
}

// Ignores the proposed size and reports the image's own size, or zero without an image.
Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size {}; }

void ImageView::drawRect(GraphicsContext& context, const Rect&)
{
    if (!image_)
        return;
    Rect b = bounds();
    if (contentMode_ == ContentMode::Center) {
        Size s = image_->size();
        // Example: bounds 100×50 at the origin and a 30×20 image give x = round(50 − 15) = 35 and
        // y = round(25 − 10) = 15. The image is never scaled, so a larger image spills past the
        // bounds.
        context.drawImage(*image_, Rect {std::round(b.midX() - s.width / 2), std::round(b.midY() - s.height / 2), s.width, s.height});
        return;
    }
    context.drawImage(*image_, b);
}

}  // namespace platform
