#pragma once

#include <cstddef>
#include <filesystem>
#include <thread>

namespace testing_support {

// The threads this process has now, for tests that check a component
// joins the threads it started.
inline size_t threadCount()
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime starts a thread of its own along with the
    // process's first one; have it running before anything is counted.
    [[maybe_unused]] static const bool runtimeThreadStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
#endif
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

}  // namespace testing_support
