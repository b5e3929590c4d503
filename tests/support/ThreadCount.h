#pragma once

#include <cstddef>
#include <filesystem>

namespace testing_support {

// The threads this process has now, for tests that check a component
// joins the threads it started.
inline size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

}  // namespace testing_support
