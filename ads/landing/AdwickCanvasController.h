#pragma once

#include "ads/landing/AdwickModalViewController.h"
#include "platform/core/URL.h"

#include <memory>
#include <optional>
#include <string>

class AdwickCanvasWebView;

// The landing page of a canvas ad: the canvas web view, 320 × 295 points,
// centred on a screen that darkens once the page has faded in. The page
// closes itself through its "closecanvas" command, or when the canvas page
// fails or turns out not to be one. Upright portrait only.
class AdwickCanvasController : public AdwickModalViewController {
public:
    static std::shared_ptr<AdwickCanvasController> create();
    AdwickCanvasController();
    ~AdwickCanvasController() override;

    static constexpr float canvasWidth = 320;
    static constexpr float canvasHeight = 295;
    static constexpr const char* darkenAnimationID = "DarkenBackground";
    static constexpr double darkenDuration = 0.5;

    void presentCanvasFromView(const std::shared_ptr<platform::View>& bannerView, const std::optional<platform::URL>& url,
        const std::string& title);

    void loadViewWithBounds(const platform::Rect&) override;
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) const override
    {
        return orientation == platform::InterfaceOrientation::Portrait;
    }

    // Until the page has left the screen.
    const std::shared_ptr<AdwickCanvasWebView>& canvas() const { return canvas_; }

private:
    std::shared_ptr<AdwickCanvasWebView> canvas_;
};
