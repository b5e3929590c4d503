#pragma once

#include "platform/core/Clock.h"

#include <chrono>

namespace platform {

// Wall-clock time anchored once at creation and advanced by the monotonic
// clock, so timers never see the system clock jump.
class SystemClock final : public Clock {
public:
    SystemClock();
    double now() const override;

private:
    double anchorWall_;
    std::chrono::steady_clock::time_point anchorSteady_;
};

}  // namespace platform
