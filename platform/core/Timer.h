#pragma once

#include "platform/core/LiveObjectCounter.h"
#include "platform/core/Value.h"

#include <functional>
#include <memory>

namespace platform {

class RunLoop;

// A one-shot or repeating timer on the main run loop. The run loop keeps a
// scheduled timer alive until it is invalidated or, for a one-shot timer,
// has fired; the callback may invalidate the timer it is called for.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> create(double interval, bool repeats, Callback callback, Value userInfo = {});
    // Creates the timer and adds it to the main run loop.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback, Value userInfo = {});

    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    double fireDate() const { return fireDate_; }
    const Value& userInfo() const { return userInfo_; }
    bool isValid() const { return valid_; }

    void invalidate() { valid_ = false; }
    // Fires now, outside the schedule; a one-shot timer is then invalidated.
    void fire();

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, Callback callback, Value userInfo);

    double interval_;
    bool repeats_;
    Callback callback_;
    Value userInfo_;
    double fireDate_ = 0;
    uint64_t sequence_ = 0;
    // Live objects of this class, for diagnostics.
    static LiveObjectCounter liveCounter;
    LiveObjectCounter::Instance liveInstance_ {liveCounter};
    bool valid_ = true;
};

}  // namespace platform
