#pragma once

#include "platform/location/Location.h"
#include "platform/location/LocationManagerDelegate.h"
#include "platform/location/LocationSimulation.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {

class Timer;

// The location service: fixes from the simulated provider, delivered to the
// delegate on the main run loop while updating.
class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static constexpr std::string_view errorDomain = "LocationErrorDomain";
    static constexpr int deniedErrorCode = 1;

    // Follows the process-wide simulation as it is when asked.
    static std::shared_ptr<LocationManager> create();
    // Always this simulation.
    static std::shared_ptr<LocationManager> create(LocationSimulation simulation);
    ~LocationManager();

    bool locationServicesEnabled() const { return simulation().mode() != LocationSimulation::Mode::Off; }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }
    const std::optional<Location>& location() const { return last_; }

private:
    explicit LocationManager(std::optional<LocationSimulation> simulation);
    const LocationSimulation& simulation() const { return fixed_ ? *fixed_ : LocationSimulation::current(); }
    void deliverNext();

    std::optional<LocationSimulation> fixed_;
    std::optional<LocationSimulation> running_;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    std::shared_ptr<Timer> timer_;
    std::optional<Location> last_;
    size_t nextFix_ = 0;
    bool updating_ = false;
};

}  // namespace platform
