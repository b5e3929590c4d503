#include "platform/core/RunLoop.h"

#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoopEventSource.h"
#include "platform/core/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// A task that posts itself forever must not hang runUntilIdle().
constexpr int kMaxIdleTurns = 100000;

bool firesBefore(double aDate, uint64_t aSeq, double bDate, uint64_t bSeq)
{
    return aDate < bDate || (aDate == bDate && aSeq < bSeq);
}

}  // namespace

double RunLoop::realTime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RunLoop::noteMainThreadWork(double seconds)
{
    if (seconds > longestTurn_)
        longestTurn_ = seconds;
}

RunLoop& RunLoop::main()
{
    // Never destroyed: threads that outlive main() may still post to it.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

RunLoop::RunLoop() { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void RunLoop::post(Task task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        hasTasks_.store(true, std::memory_order_release);
    }
    // One write stands for every post until the loop drains it.
    if (!wakeUpPending_.exchange(true)) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

bool RunLoop::hasPendingTasks() const
{
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer)
{
    if (!timer || !timer->isValid())
        return;
    if (std::find(timers_.begin(), timers_.end(), timer) != timers_.end())
        return;
    timer->fireDate_ = Clock::shared().now() + timer->interval_;
    timer->sequence_ = nextSequence_++;
    timers_.push_back(std::move(timer));
}

void RunLoop::keepAliveUntilEndOfTurn(std::shared_ptr<const void> object)
{
    if (object)
        keepAlive_.push_back(std::move(object));
}

std::shared_ptr<Timer> RunLoop::nextDueTimer(double now)
{
    std::shared_ptr<Timer> best;
    for (const auto& timer : timers_) {
        if (!timer->valid_ || timer->fireDate_ > now)
            continue;
        if (!best || firesBefore(timer->fireDate_, timer->sequence_, best->fireDate_, best->sequence_))
            best = timer;
    }
    return best;
}

std::optional<double> RunLoop::timeUntilNextTimer() const
{
    std::optional<double> earliest;
    for (const auto& timer : timers_) {
        if (timer->valid_ && (!earliest || timer->fireDate_ < *earliest))
            earliest = timer->fireDate_;
    }
    if (!earliest)
        return std::nullopt;
    return std::max(0.0, *earliest - Clock::shared().now());
}

bool RunLoop::runTurn()
{
    WorkScope work(*this);
    // What the other loop ran does not count as this loop's work: its
    // sources may be ready on every turn, and runUntilIdle must still end.
    if (eventSource_)
        eventSource_->dispatchReady();
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
        hasTasks_.store(false, std::memory_order_relaxed);
    }
    bool ranSomething = !batch.empty();
    for (auto& task : batch)
        task();
    batch.clear();

    // Each due timer fires at most once per turn; a repeating one is moved to
    // its next deadline so that runFor() can fire it again at that time.
    double now = Clock::shared().now();
    std::vector<Timer*> firedThisTurn;
    while (auto timer = nextDueTimer(now)) {
        if (std::find(firedThisTurn.begin(), firedThisTurn.end(), timer.get()) != firedThisTurn.end())
            break;
        firedThisTurn.push_back(timer.get());
        ranSomething = true;
        if (timer->repeats_) {
            timer->fireDate_ += timer->interval_;
            if (timer->fireDate_ <= now - timer->interval_)
                timer->fireDate_ = now + timer->interval_;
        } else {
            timer->fireDate_ = INFINITY;
        }
        timer->fire();
    }
    // Spent timers are freed only once the list is whole again: freeing one
    // frees what its callback held, and that may schedule new timers.
    std::vector<std::shared_ptr<Timer>> spent;
    std::erase_if(timers_, [&](const std::shared_ptr<Timer>& t) {
        if (t->valid_)
            return false;
        spent.push_back(t);
        return true;
    });
    spent.clear();

    std::vector<std::shared_ptr<const void>> ending;
    ending.swap(keepAlive_);
    ranSomething = ranSomething || !ending.empty();
    ending.clear();
    return ranSomething;
}

void RunLoop::drainWakeUps()
{
    // One read takes the whole count. The flag is cleared only after it, and
    // every caller looks for tasks after draining: a post that saw the flag
    // still set has its task found then, and any later post writes again.
    uint64_t count;
    [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
    wakeUpPending_.store(false);
}

void RunLoop::waitForWork(double maxWait)
{
    // A task from another thread (the network, a background parse) often
    // follows within microseconds.
    if (maxWait <= 0 || spin_.waitFor(hasTasks_, std::min(maxWait, AdaptiveSpin::defaultLimit)))
        return;
    if (eventSource_) {
        eventSource_->waitForWork(wakeFd_, maxWait);
        return;
    }
    pollfd fd {wakeFd_, POLLIN, 0};
    int ms = static_cast<int>(std::ceil(std::min(maxWait, 3600.0) * 1000.0));
    poll(&fd, 1, ms);
}

bool RunLoop::runOnce(double maxWait)
{
    // Draining here, before the look for tasks, is enough: a wake-up that
    // ends the wait below is drained by the next turn before it waits again.
    drainWakeUps();
    bool ready = hasPendingTasks() || !keepAlive_.empty();
    if (!ready) {
        auto untilTimer = timeUntilNextTimer();
        if (!untilTimer || *untilTimer > 0)
            waitForWork(untilTimer ? std::min(*untilTimer, maxWait) : maxWait);
    }
    return runTurn();
}

void RunLoop::run()
{
    quit_ = false;
    while (!quit_)
        runOnce(3600.0);
}

void RunLoop::quit()
{
    quit_ = true;
    post([] {});
}

void RunLoop::runUntilIdle()
{
    for (int turns = 0; turns < kMaxIdleTurns && runTurn(); ++turns) {
    }
    drainWakeUps();
}

void RunLoop::runFor(double seconds)
{
    if (auto* manual = dynamic_cast<ManualClock*>(&Clock::shared())) {
        double end = manual->now() + std::max(0.0, seconds);
        runUntilIdle();
        while (true) {
            auto untilTimer = timeUntilNextTimer();
            if (!untilTimer || manual->now() + *untilTimer > end)
                break;
            manual->setNow(manual->now() + *untilTimer);
            runUntilIdle();
        }
        manual->setNow(end);
        runUntilIdle();
        return;
    }
    double end = realTime() + std::max(0.0, seconds);
    runUntilIdle();
    for (double now = realTime(); now < end; now = realTime())
        runOnce(end - now);
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeout)
{
    double end = realTime() + timeout;
    runUntilIdle();
    while (!condition()) {
        double now = realTime();
        if (now >= end)
            return condition();
        runOnce(std::min(end - now, 0.05));
    }
    return true;
}

}  // namespace platform
