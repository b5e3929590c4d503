#pragma once

#include "platform/core/RunLoop.h"

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// Runs work on a short-lived thread and hands its result to the main run loop
// without waiting. The work must not touch views or anything main-thread only,
// and must end: the process waits for it before it exits.
class BackgroundTask {
public:
    template<typename Work, typename Done>
    static void run(Work work, Done done)
    {
        auto job = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
        start([job] {
            auto result = std::make_shared<decltype(job->first())>(job->first());
            RunLoop::main().post([done = std::move(job->second), result]() mutable { done(std::move(*result)); });
        });
    }

    // Blocks until the work of every task started so far (and of any task
    // that work starts) has returned and its thread is joined. An exit
    // handler does this too, after which new tasks are dropped.
    static void waitForAll();
    // Tasks whose work has not returned yet (its result is posted before).
    static size_t runningCount();

private:
    static void start(std::function<void()> job);
};

}  // namespace platform
