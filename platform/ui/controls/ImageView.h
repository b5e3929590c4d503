/*
 * Declares a non-interactive view that shows one shared image, with a content mode that picks
 * between stretching and centring, and reports the image's size from sizeThatFits.
 */
#pragma once

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

namespace platform {

// Shows an image stretched to its bounds (or centred at its own size).
class ImageView : public View {
public:
    // ScaleToFill stretches the image over the bounds. Center keeps its size and rounds its origin
    // to whole points.
    enum class ContentMode { ScaleToFill, Center };

    static std::shared_ptr<ImageView> create(std::shared_ptr<const Image> = nullptr);
    static std::shared_ptr<ImageView> create(const Rect& frame, std::shared_ptr<const Image> = nullptr);
    ImageView(const Rect& frame, std::shared_ptr<const Image>);

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image>);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode);

    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size) const override;

private:
    std::shared_ptr<const Image> image_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace platform
