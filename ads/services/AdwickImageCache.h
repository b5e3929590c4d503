#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Image;
}

// Small images the ad client downloads (action icons, browser icons), kept as
// PNG files named exactly by their entry names, so they are fetched over the
// network only when missing or stale. One instance per process.
class AdwickImageCache {
public:
    static constexpr double freshnessInterval = 3141592.0;  // about 36.4 days

    static AdwickImageCache& sharedCache();
    static AdwickImageCache* allocWithZone();  // nothing after the first
    static const std::string& imageCacheDirectory();

    // Names come from the ad server: only one plain file name is ever used as
    // a path. Anything else counts as not cached and is never stored.
    static bool isSafeName(std::string_view name);

    void storeImage(const platform::Image& image, std::string_view name);
    bool imageIsInCache(std::string_view name) const;
    std::shared_ptr<platform::Image> fetchImageNamed(std::string_view name) const;

private:
    AdwickImageCache() = default;
    static std::string pathForName(std::string_view name);
};
