/*
 * Keeps downloaded images as PNG files in one folder under the app's documents directory, which is
 * created on first use. A single process-wide instance is made under a recursive lock. Every
 * lookup first checks that the name is one plain file name, then maps it to a path in that folder.
 * Failed writes and reads show up only as an image that is not there.
 */
#include "ads/services/AdwickImageCache.h"

#include "platform/core/AppContainer.h"
#include "platform/core/FileManager.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Image.h"

#include <cmath>
#include <mutex>

using namespace platform;

namespace {

struct ClassState {
    std::recursive_mutex lock;
    std::string directory;
    AdwickImageCache* shared = nullptr;
};

ClassState& classState()
{
    // Allocated once and never deleted, so the lock and the shared instance stay usable for the
    // whole process.
    static ClassState* state = new ClassState;
    return *state;
}

}  // namespace

const std::string& AdwickImageCache::imageCacheDirectory()
{
    ClassState& s = classState();
    // Recursive because sharedCache holds this lock while allocWithZone takes it again and calls
    // this method.
    std::lock_guard lock(s.lock);
    if (s.directory.empty()) {
        s.directory = FileManager::appendingPathComponent(AppContainer::documentsDirectory(), "adwick/image_cache");
        (void)FileManager::createDirectory(s.directory, true);
    }
    return s.directory;
}

AdwickImageCache* AdwickImageCache::allocWithZone()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    imageCacheDirectory();
    if (s.shared)
        return nullptr;
    s.shared = new AdwickImageCache;
    return s.shared;
}

AdwickImageCache& AdwickImageCache::sharedCache()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    if (!s.shared)
        allocWithZone();
    return *s.shared;
}

bool AdwickImageCache::isSafeName(std::string_view name)
{
    // The name comes from the ad server: one file name, and UTF-8 like every
    // name we store.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
        name.find('\0') == std::string_view::npos && UTF8::isValid(name);
}

std::string AdwickImageCache::pathForName(std::string_view name)
{
    return FileManager::appendingPathComponent(imageCacheDirectory(), name);
}

void AdwickImageCache::storeImage(const Image& image, std::string_view name)
{
    if (!isSafeName(name))
        return;
    auto png = image.encodePNG();
    if (png.isError())
        return;
    (void)FileManager::writeAtomically(pathForName(name), std::span<const uint8_t>(png.value()));
}

bool AdwickImageCache::imageIsInCache(std::string_view name) const
{
    if (!isSafeName(name))
        return false;
    auto attributes = FileManager::attributesOfItem(pathForName(name));
    if (!attributes)
        return false;
    double age = attributes->modificationDate.timeIntervalSinceNow();
    // age is negative for a past modification: a file changed 10 days ago gives −864000, which is
    // within −freshnessInterval, so it counts as cached. One older than about 36 days, or with no
    // usable date, does not.
    return !std::isnan(age) && age >= -freshnessInterval;
}

std::shared_ptr<Image> AdwickImageCache::fetchImageNamed(std::string_view name) const
{
    if (!isSafeName(name))
        return nullptr;
    auto image = Image::fromFile(pathForName(name));
    return image.isError() ? nullptr : image.value();
}
