/*
 * Exercises the shared image cache, which writes each image as PNG data into a file named exactly
 * after its key in the adwick/image_cache folder of the documents directory. Freshness comes from
 * the file's modification date alone, while fetching decodes whatever file is there. Names that
 * are not a single plain file name are refused by every operation.
 */
#include "ads/services/AdwickImageCache.h"

#include "AdsTestEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/gfx/Image.h"

#include <gtest/gtest.h>
#include <ctime>

using namespace platform;

namespace {

class AdwickImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::AdsTestEnvironment::shared(); }
    AdwickImageCache& cache() { return AdwickImageCache::sharedCache(); }
    std::string path(const std::string& name) { return AdwickImageCache::imageCacheDirectory() + "/" + name; }
    // File dates come from the system clock, so the manual clock starts at the real time.
    testing_support::ManualClockScope clock {static_cast<double>(std::time(nullptr))};
    // Small solid images whose pixel colour shows which one a later fetch returned.
    std::shared_ptr<Image> red = Image::filled(4, 4, Color(1, 0, 0, 1));
    std::shared_ptr<Image> blue = Image::filled(4, 4, Color(0, 0, 1, 1));
};

}  // namespace

TEST_F(AdwickImageCacheTest, StoresUnderTheVerbatimNameAndFetches)
{
    EXPECT_EQ(AdwickImageCache::imageCacheDirectory(), testing_support::AdsTestEnvironment::shared().documentsPath() + "/adwick/image_cache");
    EXPECT_FALSE(cache().imageIsInCache("never-stored"));
    EXPECT_EQ(cache().fetchImageNamed("never-stored"), nullptr);

    cache().storeImage(*red, "back");
    EXPECT_TRUE(FileManager::fileExists(path("back")));  // no extension, PNG inside
    // Bytes 1 to 3 of a PNG file spell PNG, so this confirms the format despite the missing
    // extension.
    EXPECT_EQ(FileManager::readFile(path("back")).value().substr(1, 3), "PNG");
    EXPECT_TRUE(cache().imageIsInCache("back"));
    auto fetched = cache().fetchImageNamed("back");
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->pixelAt(1, 1), Color(1, 0, 0, 1));
}

TEST_F(AdwickImageCacheTest, LongNamesAreStored)
{
    const std::string name(250, 'i');
    cache().storeImage(*red, name);
    EXPECT_TRUE(cache().imageIsInCache(name));
    EXPECT_NE(cache().fetchImageNamed(name), nullptr);
}

TEST_F(AdwickImageCacheTest, FreshnessAt36And37DaysAndReplacementRenews)
{
    cache().storeImage(*red, "icon");
    // A file dated 36 days back still counts as fresh and one dated 37 days back does not, yet
    // both can still be fetched.
    for (auto [days, fresh] : {std::pair {36, true}, std::pair {37, false}}) {
        ASSERT_TRUE(FileManager::setModificationDate(path("icon"), Date(clock.clock().now() - days * 86400.0)));
        EXPECT_EQ(cache().imageIsInCache("icon"), fresh) << days << " days";
        EXPECT_NE(cache().fetchImageNamed("icon"), nullptr);  // stale entries can still be fetched
    }
    ASSERT_TRUE(FileManager::setModificationDate(path("icon"), Date(clock.clock().now() + 86400.0)));
    EXPECT_TRUE(cache().imageIsInCache("icon"));  // a date in the future counts as fresh

    ASSERT_TRUE(FileManager::setModificationDate(path("icon"), Date(clock.clock().now() - 40 * 86400.0)));
    EXPECT_FALSE(cache().imageIsInCache("icon"));
    // Storing again rewrites the file, so a 40-day-old entry becomes fresh and now holds the blue
    // image.
    cache().storeImage(*blue, "icon");
    EXPECT_TRUE(cache().imageIsInCache("icon"));
    EXPECT_EQ(cache().fetchImageNamed("icon")->pixelAt(0, 0), Color(0, 0, 1, 1));
}

TEST_F(AdwickImageCacheTest, UnsafeNamesAreNeverUsedAsPaths)
{
    // Empty, dot, dot-dot, names with a slash and one with an embedded NUL byte are all refused by
    // isSafeName, and none of them is stored or found.
    const std::string unsafe[] = {"", ".", "..", "../escape", "a/b", std::string("nul\0byte", 8)};
    for (const auto& name : unsafe) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AdwickImageCache::isSafeName(name));
        cache().storeImage(*red, name);
        EXPECT_FALSE(cache().imageIsInCache(name));
        EXPECT_EQ(cache().fetchImageNamed(name), nullptr);
    }
    // No file appears one level up from the escaping name, or under the part of the name before
    // the NUL byte.
    EXPECT_FALSE(FileManager::fileExists(testing_support::AdsTestEnvironment::shared().documentsPath() + "/adwick/escape"));
    EXPECT_FALSE(FileManager::fileExists(path("nul")));
}

TEST_F(AdwickImageCacheTest, UndecodableFileIsInCacheByDateButFetchesNothing)
{
    ASSERT_TRUE(FileManager::writeAtomically(path("garbage"), std::string_view("not an image")));
    // Freshness reads only the file date, so an undecodable file counts as cached while fetching
    // it yields null.
    EXPECT_TRUE(cache().imageIsInCache("garbage"));
    EXPECT_EQ(cache().fetchImageNamed("garbage"), nullptr);
}

TEST_F(AdwickImageCacheTest, OneInstance)
{
    AdwickImageCache& first = AdwickImageCache::sharedCache();
    EXPECT_EQ(&AdwickImageCache::sharedCache(), &first);
    // allocWithZone returns null, so sharedCache stays the only instance.
    EXPECT_EQ(AdwickImageCache::allocWithZone(), nullptr);
}
