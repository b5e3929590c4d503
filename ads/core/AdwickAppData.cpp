/*
 * Keeps one process-wide AdwickAppData holding the main bundle's display name, name and
 * identifier. It is created lazily under a recursive class lock and never deleted.
 */
#include "ads/core/AdwickAppData.h"

#include "platform/core/Bundle.h"

#include <mutex>

namespace {

// The lock is recursive because sharedAppData calls allocWithZone while it already holds it.
std::recursive_mutex& classLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

AdwickAppData* sharedInstance = nullptr;

}  // namespace

AdwickAppData::AdwickAppData(const platform::Bundle& bundle)
    : bundleDisplayName_(bundle.stringForInfoKey("CFBundleDisplayName"))
    , bundleName_(bundle.stringForInfoKey("CFBundleName"))
    , bundleIdentifier_(bundle.stringForInfoKey("CFBundleIdentifier"))
{
}

AdwickAppData* AdwickAppData::allocWithZone()
{
    std::lock_guard lock(classLock());
    // Once an instance exists, every later call returns nullptr.
    if (sharedInstance)
        return nullptr;
    sharedInstance = new AdwickAppData(platform::Bundle::main());
    return sharedInstance;
}

AdwickAppData& AdwickAppData::sharedAppData()
{
    std::lock_guard lock(classLock());
    if (!sharedInstance)
        allocWithZone();
    return *sharedInstance;
}
