/*
 * A test clock that starts at a fixed count of seconds and only moves forward: advance ignores
 * negative steps and setNow ignores earlier times. isManual reports it as manual.
 */
#pragma once

#include "platform/core/Clock.h"

#include <atomic>

namespace platform {

// Time that moves only when a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'000'000'000.0) : now_(start) {}

    double now() const override { return now_.load(); }
    bool isManual() const override { return true; }

    void advance(double seconds) { now_.store(now_.load() + (seconds > 0 ? seconds : 0)); }
    void setNow(double seconds)
    {
        if (seconds > now_.load())
            now_.store(seconds);
    }

private:
    std::atomic<double> now_;
};

}  // namespace platform
