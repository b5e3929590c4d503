/*
 * Receives a manager's updates: each new fix with the one before it (empty on the first), and
 * errors, which are ignored by default.
 */
#pragma once

#include "platform/core/Error.h"
#include "platform/location/Location.h"

#include <optional>

namespace platform {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateToLocation(LocationManager&, const Location& newLocation, const std::optional<Location>& oldLocation) = 0;
    virtual void didFailWithError(LocationManager&, const Error&) {}
};

}  // namespace platform
