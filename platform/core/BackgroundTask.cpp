#include "platform/core/BackgroundTask.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct TaskThreads {
    struct Entry {
        std::thread thread;
        bool finished = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    // A list, so that a running thread's entry keeps its address.
    std::list<Entry> entries;
    bool exitHandlerInstalled = false;
    bool exiting = false;

    // With the mutex held: joins the threads whose work has returned. Their
    // last step after marking themselves finished is to release the mutex,
    // so these joins cannot wait on it.
    void joinFinished()
    {
        entries.remove_if([](Entry& entry) {
            if (!entry.finished)
                return false;
            entry.thread.join();
            return true;
        });
    }
};

TaskThreads& taskThreads()
{
    // Never destroyed: task threads end against it at exit.
    static TaskThreads* threads = new TaskThreads;
    return *threads;
}

void stopAtExit()
{
    {
        TaskThreads& threads = taskThreads();
        std::lock_guard lock(threads.mutex);
        threads.exiting = true;
    }
    BackgroundTask::waitForAll();
}

}  // namespace

void BackgroundTask::start(std::function<void()> job)
{
    TaskThreads& threads = taskThreads();
    std::lock_guard lock(threads.mutex);
    if (threads.exiting)
        return;
    if (!threads.exitHandlerInstalled) {
        threads.exitHandlerInstalled = true;
        std::atexit(stopAtExit);
    }
    threads.joinFinished();
    auto& entry = threads.entries.emplace_back();
    entry.thread = std::thread([job = std::move(job), &entry]() mutable {
        job();
        // What the work holds goes before it counts as finished, so no
        // destructor of it runs after waitForAll() has returned.
        job = nullptr;
        TaskThreads& threads = taskThreads();
        std::lock_guard lock(threads.mutex);
        entry.finished = true;
        threads.changed.notify_all();
    });
}

void BackgroundTask::waitForAll()
{
    TaskThreads& threads = taskThreads();
    std::unique_lock lock(threads.mutex);
    // Work that waits for all tasks cannot wait for itself.
    auto self = std::this_thread::get_id();
    threads.changed.wait(lock, [&] {
        return std::all_of(threads.entries.begin(), threads.entries.end(),
            [&](const auto& entry) { return entry.finished || entry.thread.get_id() == self; });
    });
    threads.joinFinished();
}

size_t BackgroundTask::runningCount()
{
    TaskThreads& threads = taskThreads();
    std::lock_guard lock(threads.mutex);
    return size_t(std::count_if(threads.entries.begin(), threads.entries.end(), [](const auto& entry) { return !entry.finished; }));
}

}  // namespace platform
