#pragma once

#include <chrono>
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

// The thread count once the threads a component has joined are gone from
// the process's task list: a joined thread's task may still be listed for a
// moment after the join returns (the kernel wakes the joiner before it takes
// the task away), so a count taken at once can be one too high. Returns the
// count when it reaches `expected`, or the last one read after two seconds.
inline size_t threadCountSettlingAt(size_t expected)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t count = threadCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        count = threadCount();
    }
    return count;
}

}  // namespace testing_support
