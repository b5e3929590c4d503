#pragma once

#include "platform/core/RunLoop.h"

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

// Runs work on a short-lived thread and hands its result to the main run loop
// without waiting. The work must not touch views or anything main-thread only.
class BackgroundTask {
public:
    template<typename Work, typename Done>
    static void run(Work work, Done done)
    {
        std::thread([work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            RunLoop::main().post([done = std::move(done), result]() mutable { done(std::move(*result)); });
        }).detach();
    }
};

}  // namespace platform
