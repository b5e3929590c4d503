/*
 * Holds a geographic coordinate and a location fix. Location pairs a coordinate with the fix's
 * timestamp and horizontal accuracy in metres, and a default-built one has accuracy -1, which
 * marks it invalid.
 */
#pragma once

#include "platform/core/Date.h"

namespace platform {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// One fix: where, when, and how sure (metres; negative means invalid).
class Location {
public:
    Location() = default;
    Location(Coordinate coordinate, Date timestamp, double horizontalAccuracy)
        : coordinate_(coordinate), timestamp_(timestamp), horizontalAccuracy_(horizontalAccuracy) {}

    Coordinate coordinate() const { return coordinate_; }
    Date timestamp() const { return timestamp_; }
    double horizontalAccuracy() const { return horizontalAccuracy_; }

private:
    Coordinate coordinate_;
    Date timestamp_;
    double horizontalAccuracy_ = -1;
};

}  // namespace platform
