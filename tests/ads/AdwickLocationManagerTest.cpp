/*
 * Tests the shared location manager. It turns a device fix into a locale-independent
 * latitude,longitude string and keeps it in memory and in a cache file. It also decides when to
 * start or stop the system's location updates. SetUp installs a simulated fix of 12.5,-7.25 at 100
 * m, removes the cache, clears both in-memory values and stops updates, with the clock fixed so
 * that fix ages and file dates are exact. The tests cover formatting, which fixes are kept and
 * which stop updating, how old a cache may get, and denial, which lasts for the rest of the
 * process.
 */
#include "ads/core/AdwickLocationManager.h"

#include "AdsTestEnvironment.h"
#include "CommaDecimalLocale.h"
#include "platform/core/FileManager.h"
#include "platform/location/LocationManager.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class AdwickLocationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        LocationSimulation::setCurrent(*LocationSimulation::parse("12.5,-7.25,100"));
        (void)FileManager::removeItem(AdwickLocationManager::cachePath());
        manager().setLocationString(std::nullopt);
        manager().setLastUpdated(std::nullopt);
        AdwickLocationManager::systemLocationManager().stopUpdatingLocation();
    }
    AdwickLocationManager& manager() { return AdwickLocationManager::sharedManager(); }
    Location fix(double lat, double lon, double accuracy = 50, double age = 0)
    {
        // age is in seconds before the manual clock's now, so a positive age makes a fix taken
        // that long ago.
        return Location({lat, lon}, Date(clock.clock().now() - age), accuracy);
    }
    testing_support::ManualClockScope clock {1'500'000'000.0};
};

}  // namespace

TEST_F(AdwickLocationManagerTest, FormatsAndStoresAnAcceptedFix)
{
    // Six decimals each, separated by a comma with no space.
    EXPECT_EQ(AdwickLocationManager::stringForLocation(fix(12.5, -7.25)), "12.500000,-7.250000");
    EXPECT_FALSE(manager().locationString());
    EXPECT_FALSE(manager().lastUpdated());
    // With no cached fix, updating starts; running the loop then delivers the simulated fix.
    manager().updateIfAppropriate();
    EXPECT_TRUE(AdwickLocationManager::systemLocationManager().isUpdating());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager().locationString(), "12.500000,-7.250000");
    EXPECT_EQ(FileManager::readFile(AdwickLocationManager::cachePath()).value(), "12.500000,-7.250000");
    EXPECT_FALSE(AdwickLocationManager::systemLocationManager().isUpdating());  // 100 m is good enough

    // A new process would read both back from the file.
    manager().setLocationString(std::nullopt);
    manager().setLastUpdated(std::nullopt);
    EXPECT_EQ(manager().locationString(), "12.500000,-7.250000");
    ASSERT_TRUE(manager().lastUpdated());
    // The time read back agrees with the manual clock to within a millisecond.
    EXPECT_NEAR(manager().lastUpdated()->timeIntervalSince1970(), clock.clock().now(), 1e-3);
}

// The string goes into the cache file and the ad request: a user's locale
// with a decimal comma must not turn two numbers into four.
TEST_F(AdwickLocationManagerTest, FormatIgnoresTheLocale)
{
    testing_support::CommaDecimalLocale comma;
    // Skipped where the comma locale cannot be made, rather than passing without having used it.
    if (!comma.use())
        GTEST_SKIP() << "cannot compile a locale";
    EXPECT_EQ(AdwickLocationManager::stringForLocation(fix(48.858093, 2.294694)), "48.858093,2.294694");
    // 1e-7 rounds to zero at six decimals.
    EXPECT_EQ(AdwickLocationManager::stringForLocation(fix(-0.5, 1e-7)), "-0.500000,0.000000");
}

TEST_F(AdwickLocationManagerTest, AcceptanceRules)
{
    // A fix within a thousandth of a degree of 0,0 on both axes is refused, while one near the
    // equator only is kept. Two days old is refused. Accuracy of exactly 200 m is kept and stops
    // updates, while 200.5 m is kept but updating goes on.
    struct Case {
        const char* name;
        Location location;
        bool accepted;
        bool stops;
    } cases[] = {
        {"next to 0,0", fix(0.0005, -0.0009), false, false},
        {"near the equator only", fix(0.0005, 0.002), true, true},
        {"two days old", fix(10, 10, 50, 2 * 86400), false, false},
        {"accuracy 200.0", fix(10, 10, 200.0), true, true},
        {"accuracy 200.5", fix(10, 10, 200.5), true, false},
    };
    auto& system = AdwickLocationManager::systemLocationManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager().setLocationString(std::nullopt);
        (void)FileManager::removeItem(AdwickLocationManager::cachePath());
        // Updating is started first, so each case can show whether the fix stopped it.
        system.startUpdatingLocation();
        // Called directly with the fix, as the system manager would call it, without running the
        // loop.
        manager().didUpdateToLocation(system, c.location, std::nullopt);
        EXPECT_EQ(manager().locationString().has_value(), c.accepted);
        EXPECT_EQ(!system.isUpdating(), c.stops);
        system.stopUpdatingLocation();
    }
}

TEST_F(AdwickLocationManagerTest, StalenessOfTheCachedFix)
{
    auto& system = AdwickLocationManager::systemLocationManager();
    // A cache file 23 hours old does not start updating; one 25 hours old does.
    for (auto [hours, starts] : {std::pair {23, false}, std::pair {25, true}}) {
        ASSERT_TRUE(FileManager::writeAtomically(AdwickLocationManager::cachePath(), std::string_view("1.000000,2.000000")));
        ASSERT_TRUE(FileManager::setModificationDate(AdwickLocationManager::cachePath(),
                                                     Date(clock.clock().now() - hours * 3600.0)));
        // With lastUpdated cleared, the manager goes by the file's modification date.
        manager().setLastUpdated(std::nullopt);
        manager().updateIfAppropriate();
        EXPECT_EQ(system.isUpdating(), starts) << hours << " hours";
        system.stopUpdatingLocation();
    }
}

// Denial lasts for the rest of the process, so this test changes the state for
// any test that runs after it in the same process.
TEST_F(AdwickLocationManagerTest, ZZDenialDisablesLocationForTheProcess)
{
    ASSERT_TRUE(FileManager::writeAtomically(AdwickLocationManager::cachePath(), std::string_view("1.000000,2.000000")));
    // A three-day-old cache makes an update due, so the simulated denial is met at once.
    ASSERT_TRUE(FileManager::setModificationDate(AdwickLocationManager::cachePath(), Date(clock.clock().now() - 3 * 86400.0)));
    LocationSimulation::setCurrent(*LocationSimulation::parse("denied"));
    EXPECT_TRUE(manager().locationServicesEnabled());
    manager().updateIfAppropriate();
    RunLoop::main().runUntilIdle();
    // After the denial, location services report disabled, and no updates are running.
    EXPECT_FALSE(manager().locationServicesEnabled());
    EXPECT_FALSE(AdwickLocationManager::systemLocationManager().isUpdating());
    EXPECT_EQ(manager().locationString(), "1.000000,2.000000");  // still readable, but not sent
}
