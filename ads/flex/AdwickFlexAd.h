#pragma once

#include "ads/flex/AdwickFlexAdDelegate.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class AdwickDelegate;
class AdwickFlexAdContainerView;
class AdwickURLDownload;

namespace platform {
class Image;
class View;
}

// Turns flex markup into a live view tree inside one container: downloads
// the images the markup names, then builds gradients, labels, images, plain
// views and pages with their animations, and tells its delegate. Malformed
// values fall back to defaults; a malformed asset table, a failed asset or
// markup beyond the limits below fails the ad.
class AdwickFlexAd : public std::enable_shared_from_this<AdwickFlexAd> {
public:
    static constexpr std::string_view errorDomain = "kAdwickFlexAdErrorDomain";
    enum ErrorCode {
        AssetTableNotADictionary = -1,
        MarkupTooLarge = -2,  // too many elements, or pages nested too deep
        AssetsTooLarge = -3,  // too many assets, or too many bytes in all
    };

    // Markup comes from the network: these bound the work and memory one ad may ask for.
    static constexpr size_t maximumElements = 512;   // view elements in the whole tree
    static constexpr int maximumDepth = 4;           // levels of views: top level and pages within pages
    static constexpr size_t maximumAssets = 10;      // assets to download
    static constexpr size_t maximumAssetBytes = 2 * 1024 * 1024;  // all assets together
    static constexpr uint64_t maximumAssetPixels = 1024 * 1024;   // one decoded asset
    static constexpr float maximumFontSize = 144;
    static constexpr int maximumNumberOfLines = 100;
    static constexpr size_t maximumTextBytes = 1024;
    static constexpr float minimumTouchableSide = 44;

    // initWithDictionary:delegate:adwickDelegate:frame:. The delegate may
    // hear the outcome before this returns.
    static std::shared_ptr<AdwickFlexAd> create(const platform::Value& markup,
                                                std::weak_ptr<AdwickFlexAdDelegate> delegate,
                                                std::weak_ptr<AdwickDelegate> adwickDelegate,
                                                const platform::Rect& frame);
    // The same without the network: the asset bytes are given by asset name
    // (for previews, benchmarks and tests). An asset the markup names and the
    // map lacks fails the flex ad as a failed download would.
    static std::shared_ptr<AdwickFlexAd> createWithAssets(const platform::Value& markup,
                                                          const std::map<std::string, std::string>& assets,
                                                          std::weak_ptr<AdwickFlexAdDelegate> delegate,
                                                          std::weak_ptr<AdwickDelegate> adwickDelegate,
                                                          const platform::Rect& frame);
    ~AdwickFlexAd();

    AdwickFlexAd(const AdwickFlexAd&) = delete;
    AdwickFlexAd& operator=(const AdwickFlexAd&) = delete;

    // The view to show once the flex ad has loaded.
    const std::shared_ptr<AdwickFlexAdContainerView>& containerView() const { return containerView_; }
    const std::map<std::string, std::string>& assets() const { return assets_; }
    const std::optional<platform::Value>& decodedMarkup() const { return decodedMarkup_; }
    size_t pendingDownloadCount() const { return downloads_.size(); }

    // The process-wide colours, each taken from the host on first use and kept.
    // Nothing is a host's "nil" answer.
    std::optional<platform::Color> primaryTextColor() const;
    std::optional<platform::Color> secondaryTextColor() const;
    std::optional<platform::Color> adBackgroundColor() const;

    // Builds one list of sibling views (exposed for the preview and tests).
    std::vector<std::shared_ptr<platform::View>> viewsFromArray(const platform::Value& array);

private:
    AdwickFlexAd(std::weak_ptr<AdwickFlexAdDelegate>, std::weak_ptr<AdwickDelegate>, const platform::Rect& frame);

    void buildFlexAd(const std::map<std::string, std::string>* assetsInHand);
    bool storeAsset(const std::string& name, std::string bytes);
    void downloadDidSucceed(AdwickURLDownload&);
    void downloadDidFail(AdwickURLDownload&);
    void assetsDidFinishLoading();
    void didFailWithError(const platform::Error&);
    void cancelDownloads();

    std::shared_ptr<platform::View> labelFromDictionary(const platform::Value&, const platform::Rect&);
    std::shared_ptr<platform::View> imageViewFromDictionary(const platform::Value&, const platform::Rect&);
    std::shared_ptr<platform::View> gradientViewFromDictionary(const platform::Value&, const platform::Rect&);
    std::shared_ptr<platform::View> pagesViewFromDictionary(const platform::Value&, const platform::Rect&);
    std::shared_ptr<platform::View> plainViewFromDictionary(const platform::Value&, const platform::Rect&);
    std::shared_ptr<const platform::Image> imageForAsset(const std::string& name);

    std::map<std::string, std::string> assets_;
    std::weak_ptr<AdwickFlexAdDelegate> delegate_;
    std::weak_ptr<AdwickDelegate> adwickDelegate_;
    std::shared_ptr<AdwickFlexAdContainerView> containerView_;
    std::optional<platform::Value> decodedMarkup_;
    std::set<std::shared_ptr<AdwickURLDownload>> downloads_;
    // Each asset is decoded once however many views show it; null when it is no image.
    std::map<std::string, std::shared_ptr<const platform::Image>> decodedImages_;
    size_t assetBytes_ = 0;
    bool finished_ = false;
};
