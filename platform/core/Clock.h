#pragma once

#include <memory>

namespace platform {

// The one source of time. Every timer, date and animation reads the shared
// clock, so a test that installs a ManualClock sees exactly what a user would
// see at any moment it advances to.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970-01-01 00:00 UTC; never goes backwards.
    virtual double now() const = 0;
    virtual bool isManual() const { return false; }

    static Clock& shared();
    // Installs a clock for the whole process (tests); nullptr restores the system clock.
    static void setShared(std::shared_ptr<Clock> clock);
};

}  // namespace platform
