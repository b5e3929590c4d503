/*
 * Keeps observer entries in one flat list in the order they were added, and delivers a post by
 * first taking a snapshot of the matching entries, then calling each one that is still registered.
 * Callbacks are held by shared pointers, so the snapshot keeps each callback alive even if its
 * entry is erased during delivery.
 */
#include "platform/ui/NotificationCenter.h"

#include <algorithm>
#include <memory>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Process-wide service: created on first use, never freed.
    static auto* center = new NotificationCenter;
    return *center;
}

uint64_t NotificationCenter::addObserver(const void* observer, std::string name, const void* object, Callback callback)
{
    // An empty callback is not stored and gets token 0, which is never issued because tokens start
    // at 1.
    if (!callback)
        return 0;
    uint64_t token = nextToken_++;
    entries_.push_back({token, observer, std::move(name), object, std::make_shared<Callback>(std::move(callback))});
    return token;
}

void NotificationCenter::removeObserver(uint64_t token)
{
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object)
{
    std::erase_if(entries_, [&](const Entry& e) {
        // The observer pointer must match exactly; only the name and the object act as wildcards
        // when empty or null.
        return e.observer == observer && (name.empty() || e.name == name) && (!object || e.object == object);
    });
}

void NotificationCenter::post(const Notification& notification)
{
    // Take the matching observers first; one removed by an earlier callback
    // of this post is skipped.
    std::vector<std::pair<uint64_t, std::shared_ptr<Callback>>> matching;
    for (const auto& e : entries_) {
        // An entry's empty name or null object matches any notification name or sender.
        if ((e.name.empty() || e.name == notification.name) && (!e.object || e.object == notification.object))
            matching.emplace_back(e.token, e.callback);
    }
    for (const auto& [token, callback] : matching) {
        // Each match is checked again by token, because an earlier callback may have removed it;
        // entries added during this post are not in the snapshot and wait for the next post.
        bool stillObserving = std::any_of(entries_.begin(), entries_.end(), [t = token](const Entry& e) { return e.token == t; });
        if (stillObserving)
            (*callback)(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo)
{
    post(Notification {std::move(name), object, std::move(userInfo)});
}

}  // namespace platform
