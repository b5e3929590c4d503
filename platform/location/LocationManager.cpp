/*
 * Runs the location service on a simulation. startUpdatingLocation copies the simulation in force.
 * For any mode other than fixes it posts a denial error; otherwise it schedules a timer whose
 * callback, deliverNext, hands out one fix and schedules the next. Each fix becomes the last
 * location and reaches the delegate with the previous one. Callbacks hold only a weak reference,
 * and stopUpdatingLocation clears the flag that both paths check.
 */
#include "platform/location/LocationManager.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform {

LocationManager::LocationManager(std::optional<LocationSimulation> simulation) : fixed_(std::move(simulation)) {}

LocationManager::~LocationManager()
{
    if (timer_)
        timer_->invalidate();
}

std::shared_ptr<LocationManager> LocationManager::create()
{
    return std::shared_ptr<LocationManager>(new LocationManager(std::nullopt));
}

std::shared_ptr<LocationManager> LocationManager::create(LocationSimulation simulation)
{
    return std::shared_ptr<LocationManager>(new LocationManager(std::move(simulation)));
}

void LocationManager::startUpdatingLocation()
{
    if (updating_)
        return;
    updating_ = true;
    nextFix_ = 0;
    // This is a copy, so a later setCurrent cannot change the fix list mid-run.
    running_ = simulation();
    std::weak_ptr<LocationManager> weak = weak_from_this();
    if (running_->mode() != LocationSimulation::Mode::Fixes) {
        RunLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self || !self->updating_)
                return;
            RunLoop::main().keepAliveUntilEndOfTurn(self);
            if (auto delegate = self->delegate())
                delegate->didFailWithError(*self, Error(std::string(errorDomain), deniedErrorCode, "Location access denied"));
        });
        return;
    }
    // The first fix arrives on the next turn, the rest one interval apart.
    timer_ = Timer::scheduled(0, false, [weak](Timer&) {
        if (auto self = weak.lock())
            self->deliverNext();
    });
}

void LocationManager::deliverNext()
{
    // Returns when a late timer fires after a stop, or once the list is used up.
    if (!updating_ || !running_ || nextFix_ >= running_->fixList().size())
        return;
    const auto fix = running_->fixList()[nextFix_++];
    std::optional<Location> old = last_;
    // The fix is dated now minus its age, so an age of 5 gives a time five seconds ago.
    last_ = Location({fix.latitude, fix.longitude}, Date(Clock::shared().now() - fix.age), fix.accuracy);
    // The next timer is scheduled before the delegate is notified, so a delegate that calls
    // stopUpdatingLocation also cancels this timer.
    if (nextFix_ < running_->fixList().size()) {
        std::weak_ptr<LocationManager> weak = weak_from_this();
        timer_ = Timer::scheduled(LocationSimulation::fixInterval, false, [weak](Timer&) {
            if (auto self = weak.lock())
                self->deliverNext();
        });
    }
    RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
    if (auto delegate = this->delegate())
        delegate->didUpdateToLocation(*this, *last_, old);
}

void LocationManager::stopUpdatingLocation()
{
    updating_ = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

}  // namespace platform
