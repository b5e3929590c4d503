/*
 * Declares the flex image view. It holds the image, the bevel settings it draws with, and a touch
 * recorder that times touches by the container's clock once it is given the container.
 */
#pragma once

#include "ads/views/AdwickFlexAdTouchRecorder.h"
#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
}

// A flex image, stretched to the view, or with rounded corners and a
// two-tone bevel (the classic icon's, with its width, radius, tones and the
// point where they meet given by the markup). It records touches as the label does.
class AdwickImageView : public platform::View, public AdwickFlexAdViewProtocol {
public:
    static std::shared_ptr<AdwickImageView> create(const platform::Rect& frame, std::shared_ptr<const platform::Image>);
    // Public so that create can use std::make_shared.
    AdwickImageView(const platform::Rect& frame, std::shared_ptr<const platform::Image>);

    const std::shared_ptr<const platform::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const platform::Image>);
    bool beveled() const { return beveled_; }
    void setBeveled(bool);
    float bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(float);
    float bevelRadius() const { return bevelRadius_; }
    void setBevelRadius(float);
    float bevelCornerMeetingPoint() const { return bevelCornerMeetingPoint_; }
    void setBevelCornerMeetingPoint(float);
    platform::Color bevelDarkColor() const { return bevelDarkColor_; }
    void setBevelDarkColor(platform::Color);
    platform::Color bevelLightColor() const { return bevelLightColor_; }
    void setBevelLightColor(platform::Color);

    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;
    void touchesBegan(const platform::TouchSet&, const platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override;

    std::optional<platform::Value> userInteractionHistory() const override { return recorder_.userInteractionHistory(); }
    void viewDidAppear() override { startAnimation(*this); }
    // True, so the view is given the container whose first-render time its recorded touches carry.
    bool acceptsContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<AdwickFlexAdContainerView> container) override
    {
        recorder_.setContainerView(std::move(container));
    }
    const AdwickFlexAdTouchRecorder& recorder() const { return recorder_; }

private:
    std::shared_ptr<const platform::Image> image_;
    // Off by default: the image is simply stretched over the bounds.
    bool beveled_ = false;
    float bevelWidth_ = 0.5f;
    float bevelRadius_ = 6.5f;
    // Where each tone gives way in the top-right and bottom-left corners: at 0 the top-right
    // corner is all light and the bottom-left all dark, at 1 the reverse, and at 0.5 each corner
    // splits at its middle.
    float bevelCornerMeetingPoint_ = 0.5f;
    // The dark tone, 40% white, strokes the left and top edges.
    platform::Color bevelDarkColor_ = platform::Color::fromWhite(0.4f);
    // The light tone strokes the right and bottom edges.
    platform::Color bevelLightColor_ = platform::Color::fromWhite(0.937f);
    AdwickFlexAdTouchRecorder recorder_;
};
