#pragma once

#include "platform/ui/Notification.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Delivers notifications to observers on the posting thread (the main
// thread), synchronously and in the order observers were added. Observers are
// identified by an owner pointer so that an object can remove all of its
// observations at once, typically in its destructor. Observers may add or
// remove observations, and post, from inside a callback.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object observes every sender.
    uint64_t addObserver(const void* observer, std::string name, const void* object, Callback callback);
    void removeObserver(uint64_t token);
    // Removes the observer's observations that match the name (empty: any)
    // and the object (null: any).
    void removeObserver(const void* observer, const std::string& name = {}, const void* object = nullptr);

    void post(const Notification&);
    void post(std::string name, const void* object = nullptr, Value userInfo = {});

private:
    struct Entry {
        uint64_t token;
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Callback> callback;
    };
    std::vector<Entry> entries_;
    uint64_t nextToken_ = 1;
};

}  // namespace platform
