/*
 * Tests the parser for simulated location settings and the LocationManager that delivers the
 * parsed fixes. A ManualClockScope installs a clock that starts at 2,000,000,000, and fix
 * timestamps are compared against clock->now(). The Recorder delegate collects fixes and error
 * codes, and it can stop its manager from inside the first update. Each test creates a manager
 * from a parsed simulation, sets the delegate, starts updates and runs the main loop to let
 * deliveries happen.
 */
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/location/LocationManager.h"

#include "ManualClockScope.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Recorder : LocationManagerDelegate {
    std::vector<Location> fixes;
    std::vector<int> errors;
    bool stopOnFirst = false;
    // The optional previous location is ignored; only the new fix is recorded.
    void didUpdateToLocation(LocationManager& manager, const Location& fix, const std::optional<Location>&) override
    {
        fixes.push_back(fix);
        // Stops the manager from within its own callback when the test asks for it.
        if (stopOnFirst)
            manager.stopUpdatingLocation();
    }
    void didFailWithError(LocationManager&, const Error& error) override { errors.push_back(error.code()); }
};

class LocationManagerTest : public ::testing::Test {
protected:
    // The starting time; a delivered fix's timeIntervalSince1970 is expected to equal
    // clock->now().
    testing_support::ManualClockScope clockScope {2'000'000'000.0};
    // Shares the clock installed by the scope, so the tests read the same time the manager uses.
    std::shared_ptr<ManualClock> clock = clockScope.pointer();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(LocationManagerTest, ParsesTheUsersConfiguration)
{
    // Each row gives the text, whether it parses, the expected mode and the fix count. Accepted
    // forms are "off", "denied", or LAT,LON[,ACCURACY] fixes separated by ";", with a space after
    // ";" allowed. The text fails with one number, words, a latitude of 91, four fields, or when
    // empty.
    struct Case {
        const char* text;
        bool ok;
        LocationSimulation::Mode mode;
        size_t fixes;
    } cases[] = {
        {"off", true, LocationSimulation::Mode::Off, 0},
        {"denied", true, LocationSimulation::Mode::Denied, 0},
        {"12.5,-7.25", true, LocationSimulation::Mode::Fixes, 1},
        {"12.5,-7.25,500; 12.5,-7.25,150", true, LocationSimulation::Mode::Fixes, 2},
        {"12.5", false, {}, 0},
        {"north,east", false, {}, 0},
        {"91,0", false, {}, 0},
        {"1,2,3,4", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const auto& c : cases) {
        auto parsed = LocationSimulation::parse(c.text);
        // Compares success rather than the error text here; the messages are checked after this
        // loop.
        EXPECT_EQ(!parsed.isError(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed->mode(), c.mode) << c.text;
            EXPECT_EQ(parsed->fixList().size(), c.fixes) << c.text;
        }
    }
    // When the accuracy is omitted it defaults to 65.
    EXPECT_EQ(LocationSimulation::parse("1,2")->fixList()[0].accuracy, 65.0);

    // Messages quote the fix at fault; numbers must be finite.
    const std::pair<const char*, const char*> messages[] = {
        {"91,0", "the latitude must lie between -90 and 90: \"91,0\""},
        {"1,2; 0,181", "the longitude must lie between -180 and 180: \"0,181\""},
        {"1,2,-5", "the accuracy cannot be negative: \"1,2,-5\""},
        {"nan,nan", "Location must be \"off\", \"denied\" or LAT,LON[,ACCURACY] fixes separated by \";\": \"nan,nan\""},
        {"1,inf", "Location must be \"off\", \"denied\" or LAT,LON[,ACCURACY] fixes separated by \";\": \"1,inf\""},
    };
    // A range error quotes only the fix at fault. For "1,2; 0,181" that is "0,181". Non-finite
    // numbers fall through to the general format message.
    for (const auto& [text, message] : messages) {
        auto parsed = LocationSimulation::parse(text);
        ASSERT_TRUE(parsed.isError()) << text;
        EXPECT_EQ(parsed.error().localizedDescription(), message);
    }
}

// Plays back three fixes: the first only once the loop runs, the second after a further second,
// and none after stop even over five seconds.
TEST_F(LocationManagerTest, DeliversSuccessiveFixesOnTheRunLoopUntilStopped)
{
    auto manager = LocationManager::create(*LocationSimulation::parse("1,2,500;3,4,150;5,6,10"));
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    EXPECT_TRUE(recorder->fixes.empty());  // never synchronously
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(recorder->fixes.size(), 1u);
    EXPECT_EQ(recorder->fixes[0].coordinate(), (Coordinate {1, 2}));
    EXPECT_EQ(recorder->fixes[0].horizontalAccuracy(), 500);
    // EXPECT_DOUBLE_EQ tolerates rounding between the stored timestamp and the clock's double.
    EXPECT_DOUBLE_EQ(recorder->fixes[0].timestamp().timeIntervalSince1970(), clock->now());
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(recorder->fixes.size(), 2u);
    manager->stopUpdatingLocation();
    RunLoop::main().runFor(5.0);
    EXPECT_EQ(recorder->fixes.size(), 2u);
}

// "denied" still reports location services as enabled but fails updates with deniedErrorCode and
// no fixes. "off" reports services as disabled.
TEST_F(LocationManagerTest, DenialAndServicesOff)
{
    auto denied = LocationManager::create(*LocationSimulation::parse("denied"));
    EXPECT_TRUE(denied->locationServicesEnabled());
    denied->setDelegate(recorder);
    denied->startUpdatingLocation();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->errors, std::vector<int> {LocationManager::deniedErrorCode});
    EXPECT_TRUE(recorder->fixes.empty());
    EXPECT_FALSE(LocationManager::create(*LocationSimulation::parse("off"))->locationServicesEnabled());
}

// Releasing the manager after start must cancel its pending deliveries. Three seconds of loop time
// pass with no fix reaching the delegate.
TEST_F(LocationManagerTest, ManagerMayBeReleasedWhileUpdating)
{
    auto manager = LocationManager::create(*LocationSimulation::parse("1,2;3,4"));
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    manager.reset();
    RunLoop::main().runFor(3.0);
    EXPECT_TRUE(recorder->fixes.empty());
}
