/*
 * Every waitFor call counts toward the current round, spun or not. At the round's end, that
 * round's tally decides whether the next round spins.
 */
#include "platform/core/AdaptiveSpin.h"

namespace platform {

bool AdaptiveSpin::waitFor(const std::atomic<bool>& flag, double limit)
{
    bool caught = false;
    if (round_.enabled) {
        ++round_.tried;
        caught = spin(flag, limit);
        if (caught)
            ++round_.caught;
    }
    // Example: 32 caught of 64 tried pays and zeroes quietRounds_. 31 does not, so only every 16th
    // unpaid round spins.
    if (++round_.waits == roundLength) {
        bool paid = round_.enabled && round_.caught * 2 >= round_.tried;
        quietRounds_ = paid ? 0 : quietRounds_ + 1;
        round_ = {.enabled = paid || quietRounds_ % roundsBetweenTrials == 0};
    }
    return caught;
}

bool AdaptiveSpin::spin(const std::atomic<bool>& flag, double limit)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
        // Acquire pairs with the setter's release store; the flag is checked before the deadline,
        // so a zero limit still looks once.
        if (flag.load(std::memory_order_acquire))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

}  // namespace platform
