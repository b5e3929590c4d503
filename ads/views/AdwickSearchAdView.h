#pragma once

#include "ads/views/AdwickOldSchoolSingleAdView.h"

#include <memory>
#include <optional>

namespace platform {
class ImageView;
}

// A search ad: a banner that looks like a search field (the ad's icon, a
// search bar in the ad's tint with the ad's text as placeholder, and the
// small "Ads by Adwick" label), composed into one picture when the ad is
// set. A tap opens the search page through the controller instead of
// reporting a click; the search made there is the ad's click.
class AdwickSearchAdView : public AdwickOldSchoolSingleAdView {
public:
    static std::shared_ptr<AdwickSearchAdView> create(const platform::Rect& frame);
    ~AdwickSearchAdView() override;

    void setAd(std::shared_ptr<AdwickAd>) override;
    // A search ad has no action icon, so nothing pulses either.
    void setActionIcon(std::shared_ptr<const platform::Image>) override {}
    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;

    const std::shared_ptr<platform::ImageView>& searchAdImage() const { return searchAdImage_; }

    // Where the parts of the banner go in a view of `bounds`, for an icon of
    // `icon` size (none: no tile) and a label measured as `label`.
    struct Composition {
        platform::Rect label;
        std::optional<platform::Rect> tile;
        platform::Rect searchBar;
    };
    static Composition compose(platform::Size bounds, std::optional<platform::Size> icon, platform::Size label);

    static constexpr float labelFontSize = 9.5f;
    static constexpr float labelWidth = 40.0f;
    static constexpr float labelInset = 4.0f;

protected:
    explicit AdwickSearchAdView(const platform::Rect& frame);
    void clickDidHappen() override;

private:
    void composeSearchAdImage();

    std::shared_ptr<platform::ImageView> searchAdImage_;
};
