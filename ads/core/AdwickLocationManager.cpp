/*
 * Keeps one process-wide AdwickLocationManager together with its class state: the cache file path,
 * the system location manager and a flag for denied access. The state is guarded by a recursive
 * lock, because sharedManager, allocWithZone and initialize each take it while nested inside one
 * another. updateIfAppropriate starts system updates only when the cached fix is stale and
 * services are allowed. Each accepted fix in didUpdateToLocation becomes text, is written to the
 * cache file and stops updates once it is accurate enough. A denial error turns location requests
 * off for the rest of the process.
 */
#include "ads/core/AdwickLocationManager.h"

#include "platform/core/ASCII.h"
#include "platform/core/AppContainer.h"
#include "platform/core/FileManager.h"
#include "platform/location/LocationManager.h"

#include <cmath>
#include <cstdio>
#include <mutex>

using namespace platform;

namespace {

struct ClassState {
    std::recursive_mutex lock;
    std::string cachePath;
    std::shared_ptr<LocationManager> systemManager;
    bool denied = false;
    std::shared_ptr<AdwickLocationManager>* shared = nullptr;
};

ClassState& classState()
{
    // Allocated once and never deleted, so the state stays usable even while static objects are
    // being destroyed.
    static ClassState* state = new ClassState;
    return *state;
}

}  // namespace

void AdwickLocationManager::initialize()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    // The directory is created only on the first call; its result is ignored, so a failure shows
    // up later as failing reads and writes of the cache file.
    if (s.cachePath.empty()) {
        std::string directory = FileManager::appendingPathComponent(AppContainer::documentsDirectory(), "adwick/location_cache");
        (void)FileManager::createDirectory(directory, true);
        s.cachePath = FileManager::appendingPathComponent(directory, "location.txt");
    }
    if (!s.systemManager)
        s.systemManager = LocationManager::create();
}

const std::string& AdwickLocationManager::cachePath()
{
    initialize();
    return classState().cachePath;
}

LocationManager& AdwickLocationManager::systemLocationManager()
{
    initialize();
    return *classState().systemManager;
}

AdwickLocationManager* AdwickLocationManager::allocWithZone()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    initialize();
    // After the first instance this returns null and makes nothing, so sharedManager's object is
    // the only one that is ever built.
    if (s.shared)
        return nullptr;
    // The instance is owned by a shared_ptr that is never released, which is what lets
    // updateIfAppropriate call shared_from_this.
    s.shared = new std::shared_ptr<AdwickLocationManager>(new AdwickLocationManager);
    return s.shared->get();
}

AdwickLocationManager& AdwickLocationManager::sharedManager()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    if (!s.shared)
        allocWithZone();
    return **s.shared;
}

std::string AdwickLocationManager::stringForLocation(const Location& location)
{
    // Sent to the ad server and kept in a file: the same under any locale.
    return ASCII::fixed(location.coordinate().latitude) + "," + ASCII::fixed(location.coordinate().longitude);
}

bool AdwickLocationManager::locationServicesEnabled() const
{
    return systemLocationManager().locationServicesEnabled() && !classState().denied;
}

const std::optional<std::string>& AdwickLocationManager::locationString()
{
    if (!locationString_) {
        // On a read error the string stays empty, and the file is tried again on the next call.
        auto text = FileManager::readFile(cachePath(), 4096);
        if (!text.isError())
            locationString_ = text.value();
    }
    return locationString_;
}

const std::optional<Date>& AdwickLocationManager::lastUpdated()
{
    if (!lastUpdated_) {
        if (auto attributes = FileManager::attributesOfItem(cachePath()))
            lastUpdated_ = attributes->modificationDate;
    }
    return lastUpdated_;
}

void AdwickLocationManager::updateIfAppropriate()
{
    const auto& updated = lastUpdated();
    // Stale means never updated or older than staleAfter; for example, a fix 90,000 seconds old
    // gives -90000 < -86400, which counts as stale.
    bool stale = !updated || updated->timeIntervalSinceNow() < -staleAfter;
    if (stale && locationServicesEnabled()) {
        LocationManager& manager = systemLocationManager();
        manager.setDelegate(shared_from_this());
        manager.startUpdatingLocation();
    }
}

void AdwickLocationManager::writeLocationStringToCache()
{
    // The in-memory date is set even if the write fails; the file's date is changed only after a
    // successful write.
    lastUpdated_ = Date::now();
    // The file's date is the fix's time, on the same clock as everything else.
    if (FileManager::writeAtomically(cachePath(), locationString_.value_or("")))
        (void)FileManager::setModificationDate(cachePath(), *lastUpdated_);
}

void AdwickLocationManager::didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                                const std::optional<Location>&)
{
    auto coordinate = newLocation.coordinate();
    // A fix within 0.001 degrees of 0,0 on both axes is dropped.
    if (std::fabs(coordinate.latitude) <= 0.001 && std::fabs(coordinate.longitude) <= 0.001)
        return;
    // A fix whose own timestamp is over a day old is also dropped.
    if (newLocation.timestamp().timeIntervalSinceNow() < -staleAfter)
        return;
    locationString_ = stringForLocation(newLocation);
    writeLocationStringToCache();
    // Less accurate fixes are still stored, but updates go on, so later fixes can replace them.
    if (newLocation.horizontalAccuracy() <= stopAccuracy)
        manager.stopUpdatingLocation();
}

void AdwickLocationManager::didFailWithError(LocationManager& manager, const Error& error)
{
    // Only a denial stops updates, and it also makes locationServicesEnabled false; other errors
    // leave updates running.
    if (error.code() == LocationManager::deniedErrorCode) {
        classState().denied = true;
        manager.stopUpdatingLocation();
    }
}
