#pragma once

#include "ads/views/AdwickSingleAdView.h"
#include "platform/core/Date.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"

#include <memory>
#include <optional>

namespace platform {
class GraphicsContext;
class Image;
}

// The classic ads: a text ad (bevelled icon, bold text, the small "Ads by
// Adwick" line and the action icon over a glossy background in the host's
// colour) or an image banner (one picture). It records the touches on it
// and reports a tap, with that history, to the controller.
//
// The bevelled-image drawing is shared with the search views, so it is
// offered as class operations that draw into any context.
class AdwickOldSchoolSingleAdView : public AdwickSingleAdView {
public:
    static std::shared_ptr<AdwickOldSchoolSingleAdView> create(const platform::Rect& frame);
    ~AdwickOldSchoolSingleAdView() override;

    // A banner shows a few lines at most; the ad server may send megabytes.
    // The ad views take only this much of a text (cut between characters).
    static constexpr size_t maximumTextBytes = 4096;

    void setAd(std::shared_ptr<AdwickAd>) override;
    // Replaces the action icon subview, which is the view that pulses on a click.
    virtual void setActionIcon(std::shared_ptr<const platform::Image>);

    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;
    void drawShineBackgroundWithBaseColor(platform::GraphicsContext&, platform::Color base) const;
    // White, then the base colour fading in from initialAlpha at the top to
    // solid at endPointY of the height, and solid below.
    static void drawShine(platform::GraphicsContext&, platform::Size, platform::Color base, float initialAlpha,
                          float endPointY);

    void touchesBegan(const platform::TouchSet&, const platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, const platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, const platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, const platform::Event&) override;
    bool touchIsInSelf(const platform::Touch&) const;

    // Seconds since the ad was first drawn ready; 0 before.
    double timeIntervalSinceFirstRender() const;
    const std::optional<platform::Date>& dateOfFirstRender() const { return dateOfFirstRender_; }
    // The touches since the last click; nothing before the first touch and right after a click.
    const std::optional<History>& storedTouches() const { return storedTouches_; }

    // The image's footprint with its bevel line: one point more each way.
    static platform::Size sizeWithBevelsAndRoundedCornersForImage(const platform::Image&);
    // The image at its own size, clipped to rounded corners of `radius`, with
    // a dark line along its left and top edges and a light one along its
    // right and bottom edges.
    static void drawImage(platform::GraphicsContext&, const platform::Image&, platform::Point, float radius);
    // The two-tone line around a rounded image: `width` wide, a dark tone
    // along the left and top edges, a light one along the right and bottom,
    // meeting at `cornerMeetingPoint` (0…1) along the top-right and
    // bottom-left corner arcs.
    struct Bevel {
        float width = 0.5f;
        float radius = iconCornerRadius;
        float cornerMeetingPoint = 0.5f;
        platform::Color dark = platform::Color::fromWhite(0.4f);
        platform::Color light = platform::Color::fromWhite(0.937f);
    };
    // For an image of imageSize whose bevelled footprint (the image plus the
    // bevel width on every side) starts at origin: clips to its rounded
    // corners (the caller saves the state), and strokes its bevel line.
    static void clipToBevelledCorners(platform::GraphicsContext&, platform::Point origin, platform::Size imageSize,
                                      const Bevel&);
    static void strokeBevel(platform::GraphicsContext&, platform::Point origin, platform::Size imageSize, const Bevel&);

    // Where a tile image sits in a container: 6 points in, centred on the
    // container's height (its origin plays no part).
    static platform::Rect rectForTileImage(const platform::Image&, const platform::Rect& parentContainer);
    static platform::Rect rectForTileOfSize(platform::Size imageSize, const platform::Rect& parentContainer);
    // The bevelled image at the rect's origin (its size plays no part).
    static void drawTileImage(platform::GraphicsContext&, const platform::Image&, const platform::Rect&);

    // Where a text ad's measured text and its label go, in a view `height`
    // high whose text may run from `left` to `right`: centred together on the
    // height, the label right-aligned 4 points below the text, and no label
    // for text taller than maximumTextHeightWithLabel.
    struct TextPlacement {
        platform::Rect text;
        std::optional<platform::Rect> label;
    };
    static TextPlacement placeText(float left, float right, float height, platform::Size text, platform::Size label);

    static constexpr float iconInset = 4.0f;
    static constexpr float iconCornerRadius = 6.5f;
    static constexpr float textGap = 8.0f;
    // Text taller than this leaves no room for the "Ads by Adwick" line.
    static constexpr float maximumTextHeightWithLabel = 24.0f;

protected:
    explicit AdwickOldSchoolSingleAdView(const platform::Rect& frame);

    // Reports the tap with the touches so far, then starts a new history.
    virtual void clickDidHappen();
    // Notes the first drawing, from which touch times are counted.
    void markFirstRender();

private:
    void drawTextAd(platform::GraphicsContext&, const AdwickAd&);

    std::optional<platform::Date> dateOfFirstRender_;
    std::optional<History> storedTouches_;
};
