/*
 * A value type wrapping one double. Arithmetic and comparison work on the seconds directly, and
 * only now() reads the clock.
 */
#pragma once

#include <string>

namespace platform {

// A point in time: seconds since 1970-01-01 00:00 UTC.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now();
    static Date distantPast() { return Date(-62135596800.0); }

    double timeIntervalSince1970() const { return seconds_; }
    double timeIntervalSinceNow() const;
    // Positive when this date is later than other.
    double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // "2009-06-09 12:00:00 +0000"
    std::string description() const;

    // Defaulted, so ordering and equality follow seconds_ alone.
    auto operator<=>(const Date&) const = default;

private:
    // A default Date is the 1970 epoch.
    double seconds_ = 0.0;
};

}  // namespace platform
