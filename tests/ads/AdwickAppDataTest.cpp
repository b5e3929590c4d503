/*
 * Checks that the shared app data reads the test bundle's names and identifier, refuses allocation
 * through allocWithZone, and returns the same instance on every call.
 */
#include "ads/core/AdwickAppData.h"

#include "AdsTestEnvironment.h"

#include <gtest/gtest.h>

TEST(AdwickAppDataTest, ReadsTheBundleOnceAndStaysTheOnlyInstance)
{
    testing_support::AdsTestEnvironment::shared();
    AdwickAppData& data = AdwickAppData::sharedAppData();
    EXPECT_FALSE(data.bundleDisplayName());  // the test bundle has none: the request omits it
    EXPECT_EQ(data.bundleName(), "SoundBoard");
    EXPECT_EQ(data.bundleIdentifier(), "com.tarnwick.soundboard.tests");
    EXPECT_EQ(AdwickAppData::allocWithZone(), nullptr);
    EXPECT_EQ(&AdwickAppData::sharedAppData(), &data);
}
