#include "platform/core/LiveObjectCounter.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// The list of counters; leaked on purpose, like every process-wide service,
// so a counter made or read late in the exit never meets a freed list.
struct CounterList {
    std::mutex mutex;
    std::vector<const LiveObjectCounter*> counters;
};

CounterList& counterList()
{
    static auto* list = new CounterList;
    return *list;
}

}  // namespace

LiveObjectCounter::LiveObjectCounter(const char* name)
    : name_(name)
{
    auto& list = counterList();
    std::lock_guard lock(list.mutex);
    list.counters.push_back(this);
}

std::vector<std::pair<std::string, long>> LiveObjectCounter::all()
{
    std::vector<std::pair<std::string, long>> counts;
    {
        auto& list = counterList();
        std::lock_guard lock(list.mutex);
        for (const auto* counter : list.counters)
            counts.emplace_back(counter->name(), counter->count());
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

}  // namespace platform
