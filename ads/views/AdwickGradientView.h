#pragma once

#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

// A flex background: the classic banner's glossy top-down shine in any
// colour, strength and depth. It records nothing; touches pass through it
// as through any view.
class AdwickGradientView : public platform::View, public AdwickFlexAdViewProtocol {
public:
    static std::shared_ptr<AdwickGradientView> create(const platform::Rect& frame, platform::Color baseColor,
                                                      float initialAlpha, float endPointY);
    AdwickGradientView(const platform::Rect& frame, platform::Color baseColor, float initialAlpha, float endPointY);

    platform::Color baseGradientColor() const { return baseGradientColor_; }
    float initialAlpha() const { return initialAlpha_; }
    float endPointY() const { return endPointY_; }

    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;
    std::optional<platform::Value> userInteractionHistory() const override { return std::nullopt; }
    void viewDidAppear() override { startAnimation(*this); }

private:
    platform::Color baseGradientColor_;
    float initialAlpha_;
    float endPointY_;
};
