#include "platform/location/LocationManager.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform {

LocationManager::LocationManager(LocationSimulation simulation) : simulation_(std::move(simulation)) {}

LocationManager::~LocationManager()
{
    if (timer_)
        timer_->invalidate();
}

std::shared_ptr<LocationManager> LocationManager::create() { return create(LocationSimulation::current()); }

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
    std::weak_ptr<LocationManager> weak = weak_from_this();
    if (simulation_.mode() != LocationSimulation::Mode::Fixes) {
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
    if (!updating_ || nextFix_ >= simulation_.fixList().size())
        return;
    const auto& fix = simulation_.fixList()[nextFix_++];
    std::optional<Location> old = last_;
    last_ = Location({fix.latitude, fix.longitude}, Date(Clock::shared().now() - fix.age), fix.accuracy);
    if (nextFix_ < simulation_.fixList().size()) {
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
