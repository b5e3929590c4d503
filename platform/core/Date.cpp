/*
 * Reads the shared clock for the current time and formats dates as UTC text.
 */
#include "platform/core/Date.h"

#include "platform/core/Clock.h"

#include <cmath>
#include <ctime>

namespace platform {

Date Date::now() { return Date(Clock::shared().now()); }

double Date::timeIntervalSinceNow() const { return seconds_ - Clock::shared().now(); }

std::string Date::description() const
{
    // floor, so -0.5 prints as one second before the epoch, not the epoch itself.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds_));
    std::tm tm {};
    // UTC conversion, which is why the offset is written as a constant.
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace platform
