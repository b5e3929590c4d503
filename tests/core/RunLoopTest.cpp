/*
 * Tests RunLoop::main with timers, posted tasks, background tasks and an event source. The fixture
 * installs a ManualClock for each test, so runFor moves time by exact amounts and timers made with
 * Timer::scheduled fire at exact deadlines. Tests with a second thread post to the loop from a
 * std::thread and expect runUntil to wake up for the post. The last test measures turn lengths
 * with RunLoop::realTime.
 */
#include "platform/core/BackgroundTask.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/RunLoopEventSource.h"
#include "platform/core/Timer.h"

#include "ManualClockScope.h"
#include "ThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <poll.h>
#include <thread>

using namespace platform;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    // The clock starts at 1000 seconds, which is why elapsed times below subtract 1000.
    testing_support::ManualClockScope clockScope {1000.0};
    std::shared_ptr<ManualClock> clock = clockScope.pointer();
    RunLoop& loop = RunLoop::main();
};

}  // namespace

TEST_F(RunLoopTest, TimersFireInDeadlineOrderThenSchedulingOrder)
{
    std::vector<std::string> fired;
    auto record = [&](std::string name) { return [&fired, name](Timer&) { fired.push_back(name); }; };
    auto late = Timer::scheduled(0.5, false, record("late"));
    auto first = Timer::scheduled(0.2, false, record("first"));
    auto tieA = Timer::scheduled(0.3, false, record("tieA"));
    auto tieB = Timer::scheduled(0.3, false, record("tieB"));
    // At 0.25 only the 0.2 timer is due.
    loop.runFor(0.25);
    EXPECT_EQ(fired, (std::vector<std::string> {"first"}));
    loop.runFor(1.0);
    // The two 0.3 timers tie and fire in the order they were scheduled, both before the 0.5 one.
    EXPECT_EQ(fired, (std::vector<std::string> {"first", "tieA", "tieB", "late"}));
    // A fired one-shot timer is invalid, and the loop no longer counts it.
    EXPECT_FALSE(late->isValid());
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}

TEST_F(RunLoopTest, RepeatingTimerFiresAtEachDeadlineAndCanInvalidateItselfWithUserInfo)
{
    std::vector<double> times;
    auto timer = Timer::scheduled(
        0.3, true,
        [&](Timer& t) {
            times.push_back(clock->now() - 1000.0);
            EXPECT_EQ(t.userInfo().asString(), "info");
            // Invalidating from inside the callback ends the repeats, so 5 seconds give three
            // firings at exact multiples of 0.3.
            if (times.size() == 3)
                t.invalidate();
        },
        Value("info"));
    loop.runFor(5.0);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.3, 1e-9);
    EXPECT_NEAR(times[1], 0.6, 1e-9);
    EXPECT_NEAR(times[2], 0.9, 1e-9);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFires)
{
    bool fired = false;
    auto timer = Timer::scheduled(0.1, false, [&](Timer&) { fired = true; });
    timer->invalidate();
    loop.runFor(1.0);
    EXPECT_FALSE(fired);
}

// What a spent timer's callback held is freed with the timer; freeing it may
// schedule new timers (several, so the loop's list has to grow), and those fire.
TEST_F(RunLoopTest, TimersScheduledWhileASpentTimerIsFreedFire)
{
    int fired = 0;
    struct SchedulesOnDestruction {
        explicit SchedulesOnDestruction(int* fired) : fired(fired) {}
        SchedulesOnDestruction(const SchedulesOnDestruction&) = delete;
        int* fired;
        ~SchedulesOnDestruction()
        {
            for (int i = 0; i < 64; ++i)
                Timer::scheduled(0.5, false, [fired = fired](Timer&) { ++*fired; });
        }
    };
    auto holder = std::make_shared<SchedulesOnDestruction>(&fired);
    // After holder.reset() the timer's callback holds the last reference, so the destructor runs
    // when the spent timer is freed during runFor.
    Timer::scheduled(0.1, false, [holder](Timer&) {});
    holder.reset();
    loop.runFor(0.2);
    // The new timers were scheduled near 0.1 with 0.5 to go, so none is due by 0.2.
    EXPECT_EQ(fired, 0);
    loop.runFor(1.0);
    EXPECT_EQ(fired, 64);
}

TEST_F(RunLoopTest, KeepAliveLastsUntilTheEndOfTheTurn)
{
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> watch = object;
    bool aliveDuringLaterTask = false;
    // This task hands its copy to the loop and then drops it; with the outer copy also dropped,
    // only the loop keeps the int alive.
    loop.post([&, object]() mutable {
        loop.keepAliveUntilEndOfTurn(object);
        object.reset();
    });
    loop.post([&] { aliveDuringLaterTask = !watch.expired(); });
    object.reset();
    // Both tasks run in this one turn, so the second still sees the object, which is freed when
    // the turn ends.
    loop.runOnce();
    EXPECT_TRUE(aliveDuringLaterTask);
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, PostFromAnotherThreadWakesAWaitingLoop)
{
    std::atomic<bool> ran {false};
    std::thread poster([&] { loop.post([&] { ran = true; }); });
    // With nothing queued, the loop waits, and the post from the other thread must wake it well
    // inside the 10-second limit.
    bool ok = loop.runUntil([&] { return ran.load(); }, 10.0);
    poster.join();
    EXPECT_TRUE(ok);
}

TEST_F(RunLoopTest, BackgroundResultArrivesOnTheMainLoop)
{
    auto mainThread = std::this_thread::get_id();
    std::optional<int> result;
    std::thread::id deliveredOn;
    BackgroundTask::run([] { return 6 * 7; },
                        [&](int value) {
                            result = value;
                            deliveredOn = std::this_thread::get_id();
                        });
    // The work runs on another thread, but the result is handed to the main loop, so it arrives
    // only while this thread runs it.
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 10.0));
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(deliveredOn, mainThread);
}

TEST_F(RunLoopTest, WaitingForBackgroundTasksJoinsTheirThreads)
{
    // Finishes tasks left by earlier tests so the thread count starts from a settled baseline.
    BackgroundTask::waitForAll();
    size_t before = testing_support::threadCount();
    std::latch gate(1);
    std::atomic<int> finished {0};
    std::atomic<int> delivered {0};
    for (int i = 0; i < 3; ++i)
        BackgroundTask::run(
            [&] {
                gate.wait();
                return ++finished;
            },
            [&](int) { ++delivered; });
    // Each run has its own thread, and the latch keeps all three inside their work so they are
    // counted together.
    EXPECT_EQ(testing_support::threadCount(), before + 3);
    gate.count_down();
    BackgroundTask::waitForAll();
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(testing_support::threadCountSettlingAt(before), before);
    // Waiting joined the threads but delivered nothing; the results are still queued on the main
    // loop until it runs.
    loop.runUntilIdle();
    EXPECT_EQ(delivered, 3);
}

TEST_F(RunLoopTest, RunForAdvancesTheManualClockExactly)
{
    double start = clock->now();
    loop.runFor(2.5);
    EXPECT_DOUBLE_EQ(clock->now(), start + 2.5);
}

// Another loop's sources run on every turn and take over the waiting.
class CountingEventSource : public RunLoopEventSource {
public:
    int dispatches = 0;
    int waits = 0;
    int lastDescriptor = -1;
    void dispatchReady() override { ++dispatches; }
    void waitForWork(int wakeUpFileDescriptor, double maxWait) override
    {
        ++waits;
        lastDescriptor = wakeUpFileDescriptor;
        pollfd fd {wakeUpFileDescriptor, POLLIN, 0};
        // maxWait is in seconds and poll takes milliseconds; for example, 0.25 becomes 250.
        poll(&fd, 1, static_cast<int>(maxWait * 1000));
    }
};

TEST(RunLoopEventSourceTest, RunsOnEveryTurnAndWaitsForPostsFromOtherThreads)
{
    auto& loop = RunLoop::main();
    CountingEventSource source;
    // RunLoop::main is shared with other tests and the source lives on this stack, so it is
    // cleared before the test returns.
    loop.setEventSource(&source);
    int ran = 0;
    loop.post([&] { ++ran; });
    loop.runUntilIdle();
    EXPECT_EQ(ran, 1);
    // Its work is not the loop's: an idle loop still stops.
    EXPECT_GE(source.dispatches, 1);

    std::atomic<bool> posted = false;
    std::thread poster([&] { loop.post([&] { posted = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return posted.load(); }, 10));
    poster.join();
    loop.setEventSource(nullptr);
    // If the post lands before the loop waits, waitForWork may never run; when it does, it must
    // get the loop's wake-up descriptor.
    if (source.waits > 0) {
        EXPECT_EQ(source.lastDescriptor, loop.wakeUpFileDescriptor());
    }
}

namespace {

// Busy for at least `seconds` of real time (a stand-in for heavy work; it
// never sleeps).
void workFor(double seconds)
{
    double end = RunLoop::realTime() + seconds;
    while (RunLoop::realTime() < end) {
    }
}

}  // namespace

// The longest turn is how long a touch could have waited; a timer's work and
// a task's count, and so does work the embedding code reports for itself.
TEST_F(RunLoopTest, TheLongestTurnIsMeasuredInRealTime)
{
    auto& loop = RunLoop::main();
    double before = loop.longestTurnSeconds();
    loop.post([] { workFor(0.03); });
    loop.runUntilIdle();
    // 30 ms of real work raises the longest turn even though the manual clock did not move.
    EXPECT_GE(loop.longestTurnSeconds(), std::max(before, 0.03));
    double afterTask = loop.longestTurnSeconds();

    auto timer = Timer::scheduled(1, false, [](Timer&) { workFor(0.06); });
    // The timer fires 1 second into the 2-second run, and its 60 ms of real work counts as one
    // turn.
    loop.runFor(2);
    EXPECT_GE(loop.longestTurnSeconds(), 0.06);
    EXPECT_GE(loop.longestTurnSeconds(), afterTask);

    // Reported work counts like a turn: a larger value becomes the longest, and a smaller one does
    // not lower it.
    loop.noteMainThreadWork(1e6);
    EXPECT_EQ(loop.longestTurnSeconds(), 1e6);
    loop.noteMainThreadWork(0.001);
    EXPECT_EQ(loop.longestTurnSeconds(), 1e6) << "the longest is kept";
}
