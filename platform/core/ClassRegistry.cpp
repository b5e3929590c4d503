/*
 * Keeps a locked set of class names; each call holds the mutex only for its one set operation.
 */
#include "platform/core/ClassRegistry.h"

namespace platform {

ClassRegistry& ClassRegistry::shared()
{
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

void ClassRegistry::registerClass(std::string_view name)
{
    std::lock_guard lock(mutex_);
    // A set, so registering a name twice stores it once.
    names_.emplace(name);
}

bool ClassRegistry::isRegistered(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return names_.contains(name);
}

void ClassRegistry::unregisterClass(std::string_view name)
{
    std::lock_guard lock(mutex_);
    // Removing an absent name does nothing.
    if (auto it = names_.find(name); it != names_.end())
        names_.erase(it);
}

}  // namespace platform
