/*
 * Keeps the name-to-class and type-to-class tables behind InterfaceRegistry; only the shared
 * instance also publishes each inserted name to platform::ClassRegistry.
 */
#include "shell/InterfaceRegistry.h"

#include "platform/core/ClassRegistry.h"
#include "shell/PlatformInterfaceClasses.h"

namespace shell {

// Created on the first call and never destroyed; the platform classes are registered before the
// reference is first returned.
InterfaceRegistry& InterfaceRegistry::shared()
{
    static auto* registry = [] {
        auto* created = new InterfaceRegistry;
        created->publishesClassNames_ = true;
        registerPlatformInterfaceClasses(*created);
        return created;
    }();
    return *registry;
}

const InterfaceClass* InterfaceRegistry::find(const std::string& name) const
{
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

const InterfaceClass* InterfaceRegistry::find(std::type_index type) const
{
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

InterfaceClass& InterfaceRegistry::insert(std::unique_ptr<InterfaceClass> cls)
{
    if (publishesClassNames_)
        platform::ClassRegistry::shared().registerClass(cls->name());
    // Re-adding a name replaces its class. The type entry is dropped only when it pointed at the
    // replaced class, and emplace leaves any other existing entry for the type in place.
    auto& slot = classes_[cls->name()];
    if (slot && byType_[slot->type()] == slot.get())
        byType_.erase(slot->type());
    slot = std::move(cls);
    // One type may serve under several names; the first names it in messages.
    byType_.emplace(slot->type(), slot.get());
    return *slot;
}

}  // namespace shell
