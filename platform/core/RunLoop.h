#pragma once

#include "platform/core/AdaptiveSpin.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class RunLoopEventSource;
class Timer;

// The main thread's loop: posted tasks, timers and "keep alive until the end
// of this turn". Posting is safe from any thread and wakes a waiting loop;
// everything else belongs to the main thread.
//
// A turn runs the tasks that were posted before it began, then the timers
// that are due (in deadline order, then in scheduling order), then drops the
// objects kept alive for the turn.
class RunLoop {
public:
    using Task = std::function<void()>;

    static RunLoop& main();

    void post(Task task);
    void addTimer(std::shared_ptr<Timer> timer);
    void keepAliveUntilEndOfTurn(std::shared_ptr<const void> object);

    // Runs one turn, first waiting up to `maxWait` seconds (real time) for
    // work when none is ready. Returns whether anything ran.
    bool runOnce(double maxWait = 0);
    // Runs turns until quit() is called.
    void run();
    void quit();

    // Seconds until the next timer is due, on the shared clock; nullopt when
    // no timer is scheduled. Used by loops that embed this one (the shell).
    std::optional<double> timeUntilNextTimer() const;
    // A file descriptor that becomes readable when a task is posted.
    int wakeUpFileDescriptor() const { return wakeFd_; }
    bool hasPendingTasks() const;
    // Another loop's sources to keep running on every turn and while waiting
    // (null for none). Not owned: the source outlives its installation.
    void setEventSource(RunLoopEventSource* source) { eventSource_ = source; }
    RunLoopEventSource* eventSource() const { return eventSource_; }

    // Test helpers.
    // Runs turns until no task is pending and no timer is due, without waiting.
    void runUntilIdle();
    // Lets `seconds` of clock time pass: on a manual clock it is advanced from
    // deadline to deadline, firing each timer at its own time; on the system
    // clock it waits in real time.
    void runFor(double seconds);
    // Runs turns, waiting in real time for posts, until `condition` holds or
    // `timeout` real seconds pass. Returns the condition's last answer.
    bool runUntil(const std::function<bool()>& condition, double timeout = 10.0);

    size_t scheduledTimerCount() const { return timers_.size(); }

    // The longest turn so far, in real seconds: the longest time the main
    // thread could not answer a touch. Main-thread work outside a turn (a
    // frame drawn for a screenshot or a window) counts itself with
    // noteMainThreadWork.
    double longestTurnSeconds() const { return longestTurn_; }
    void noteMainThreadWork(double seconds);
    // Real seconds on a steady clock, for timing such work.
    static double realTime();

    // Notes the real time of its own lifetime as main-thread work of `loop`.
    class WorkScope {
    public:
        explicit WorkScope(RunLoop& loop = main()) : loop_(loop), started_(realTime()) {}
        ~WorkScope() { loop_.noteMainThreadWork(realTime() - started_); }
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;

    private:
        RunLoop& loop_;
        double started_;
    };

private:
    RunLoop();
    RunLoop(const RunLoop&) = delete;

    bool runTurn();
    std::shared_ptr<Timer> nextDueTimer(double now);
    void waitForWork(double maxWait);
    void drainWakeUps();

    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::atomic<bool> hasTasks_ = false;
    // Set by the post that wrote to the wake-up descriptor, until a drain.
    std::atomic<bool> wakeUpPending_ = false;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::shared_ptr<const void>> keepAlive_;
    uint64_t nextSequence_ = 1;
    int wakeFd_ = -1;
    bool quit_ = false;
    double longestTurn_ = 0;
    AdaptiveSpin spin_;
    RunLoopEventSource* eventSource_ = nullptr;
};

}  // namespace platform
