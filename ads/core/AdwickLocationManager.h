#pragma once

#include "platform/core/Date.h"
#include "platform/location/LocationManagerDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class LocationManager;
}

// A recent device location for ad requests without the host managing one:
// asks the location service at most about once a day, keeps the last
// accepted fix as text and in a small cache file that survives restarts.
class AdwickLocationManager final : public platform::LocationManagerDelegate,
                                    public std::enable_shared_from_this<AdwickLocationManager> {
public:
    static AdwickLocationManager& sharedManager();
    static AdwickLocationManager* allocWithZone();  // nothing after the first

    static std::string stringForLocation(const platform::Location& location);
    static const std::string& cachePath();
    static platform::LocationManager& systemLocationManager();

    bool locationServicesEnabled() const;
    // Read lazily from the cache file (its text, its modification date).
    const std::optional<std::string>& locationString();
    void setLocationString(std::optional<std::string> value) { locationString_ = std::move(value); }
    const std::optional<platform::Date>& lastUpdated();
    void setLastUpdated(std::optional<platform::Date> value) { lastUpdated_ = std::move(value); }

    void updateIfAppropriate();
    void writeLocationStringToCache();

    void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                             const std::optional<platform::Location>& oldLocation) override;
    void didFailWithError(platform::LocationManager& manager, const platform::Error& error) override;

    static constexpr double staleAfter = 86400.0;
    static constexpr double stopAccuracy = 200.0;

private:
    AdwickLocationManager() = default;
    static void initialize();

    std::optional<platform::Date> lastUpdated_;
    std::optional<std::string> locationString_;
};
