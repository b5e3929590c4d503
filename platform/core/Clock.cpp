#include "platform/core/Clock.h"

#include "platform/core/SystemClock.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

struct SharedClock {
    std::mutex mutex;
    std::shared_ptr<Clock> system = std::make_shared<SystemClock>();
    std::shared_ptr<Clock> installed;
    std::atomic<Clock*> current{nullptr};
};

SharedClock& sharedClock()
{
    // Never destroyed: background threads may still read the time at exit.
    static SharedClock* clock = new SharedClock;
    return *clock;
}

}  // namespace

Clock& Clock::shared()
{
    SharedClock& s = sharedClock();
    if (Clock* c = s.current.load(std::memory_order_acquire))
        return *c;
    return *s.system;
}

void Clock::setShared(std::shared_ptr<Clock> clock)
{
    SharedClock& s = sharedClock();
    std::lock_guard lock(s.mutex);
    // The previous clock stays alive in `installed` until replaced, and a
    // replaced manual clock is kept by its test's own shared_ptr.
    s.installed = std::move(clock);
    s.current.store(s.installed.get(), std::memory_order_release);
}

}  // namespace platform
