#pragma once

#include "ads/views/AdwickFlexAdViewProtocol.h"
#include "ads/views/AdwickSingleAdView.h"
#include "platform/core/Date.h"

#include <memory>
#include <optional>

// The root view of a flex ad. On its first drawing it starts every
// element's animation (the appearance pass); it counts only touches inside
// its touchable area once the initial ignore period is over, highlights and
// records them, and on a tap reports the click with the history of every
// tagged element.
class AdwickFlexAdContainerView : public AdwickSingleAdView, public AdwickFlexAdViewProtocol {
public:
    static std::shared_ptr<AdwickFlexAdContainerView> create(const platform::Rect& frame);
    ~AdwickFlexAdContainerView() override;

    // What the cached drawing of the whole ad may take (its drawing budget):
    // thirteen full screens at 2x. Markup may ask for 512 views of a million
    // points a side; past this, views show their background only.
    static constexpr size_t maximumDrawingBytes = 32 * 1024 * 1024;
    // And the time its views may spend drawing in one frame; the rest is
    // drawn in the frames that follow.
    static constexpr double maximumDrawingSecondsPerFrame = 0.05;

    // An ad that owns this container (through its flex ad) is held weakly.
    void setAd(std::shared_ptr<AdwickAd>) override;

    float initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(float seconds) { initialTouchIgnoreDuration_ = seconds; }
    const platform::Rect& touchableArea() const { return touchableArea_; }
    void setTouchableArea(const platform::Rect& area) { touchableArea_ = area; }
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool flag) { useCATransaction_ = flag; }
    const std::optional<platform::Date>& dateOfFirstRender() const { return dateOfFirstRender_; }
    const std::optional<History>& storedTouches() const { return storedTouches_; }

    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;
    void viewDidAppear() override { startAnimation(*this); }
    static void recursivelySendViewDidAppearToView(platform::View&);

    // Seconds since the first drawing on the shared clock; 0 before it.
    double timeIntervalSinceFirstRender() const;
    bool touchIsInSelf(const platform::Touch&) const;

    void touchesBegan(const platform::TouchSet&, const platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, const platform::Event&) override;

    std::optional<platform::Value> userInteractionHistory() const override;
    // Gathers every tagged history (depth first, later views winning a shared
    // tag) and hands the click to the controller.
    void click();
    // The click data a tap now would send: {"interactions": {tag: history}}.
    platform::Value clickData() const;

private:
    explicit AdwickFlexAdContainerView(const platform::Rect& frame);
    static void recursivelyGatherUserInteractionHistoryFromView(
        const platform::View&, std::vector<std::pair<std::string, platform::Value>>& gathered);

    float initialTouchIgnoreDuration_ = 0;
    platform::Rect touchableArea_;
    std::optional<platform::Date> dateOfFirstRender_;
    bool useCATransaction_ = true;
    std::optional<History> storedTouches_;
};
