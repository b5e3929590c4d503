#pragma once

#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"

#include <memory>

namespace testing_support {

// Installs a manual clock for the process while it lives, so a test sees
// exactly what a user would at each moment it advances to. On both ends it
// lets the main run loop finish what is pending, so no task or timer leaks
// from one test into the next; leaving restores the system clock.
class ManualClockScope {
public:
    explicit ManualClockScope(double start = 1'000'000'000.0) : clock_(std::make_shared<platform::ManualClock>(start))
    {
        platform::Clock::setShared(clock_);
        platform::RunLoop::main().runUntilIdle();
    }
    ~ManualClockScope()
    {
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::setShared(nullptr);
    }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    platform::ManualClock& clock() { return *clock_; }
    const std::shared_ptr<platform::ManualClock>& pointer() const { return clock_; }

private:
    std::shared_ptr<platform::ManualClock> clock_;
};

}  // namespace testing_support
