#include "platform/core/Timer.h"

#include "platform/core/RunLoop.h"

namespace platform {

LiveObjectCounter Timer::liveCounter("timers");

Timer::Timer(double interval, bool repeats, Callback callback, Value userInfo)
    : interval_(interval > 0 ? interval : 0)
    , repeats_(repeats)
    , callback_(std::move(callback))
    , userInfo_(std::move(userInfo))
{
    // A repeating timer with no interval would spin the loop; treat it like the
    // platform does, as a tenth of a millisecond.
    if (repeats_ && interval_ <= 0)
        interval_ = 0.0001;
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Callback callback, Value userInfo)
{
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(callback), std::move(userInfo)));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, Value userInfo)
{
    auto timer = create(interval, repeats, std::move(callback), std::move(userInfo));
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::fire()
{
    if (!valid_)
        return;
    auto self = shared_from_this();
    if (callback_)
        callback_(*this);
    if (!repeats_)
        valid_ = false;
}

}  // namespace platform
