#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace platform {

// The names of the classes present in the running process, so that code can
// ask whether a class exists by its name alone (the way a runtime's look-up
// by name answers). The interface loader's classes are entered here as they
// are registered; anything else may enter its own. One per process, never
// freed; safe from any thread.
class ClassRegistry {
public:
    static ClassRegistry& shared();

    void registerClass(std::string_view name);
    bool isRegistered(std::string_view name) const;
    // Tests leave the process as they found it.
    void unregisterClass(std::string_view name);

private:
    ClassRegistry() = default;

    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> names_;
};

}  // namespace platform
