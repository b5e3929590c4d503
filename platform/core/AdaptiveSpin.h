#pragma once

#include <atomic>
#include <chrono>

namespace platform {

// A short busy wait for a flag that another thread is about to set, taken
// only while such waits pay off.
//
// An answer from another thread often arrives within microseconds; catching
// it in a spin saves a sleep and a wake-up, which cost far more on a virtual
// machine. But when spins keep running out, the other threads are busy and
// spinning only takes CPU from them. So waits are judged in rounds: a round
// spins on every wait if the last round caught enough of its flags, and
// otherwise only on its first few waits, as a trial. A round spins when at
// least half of the spins of the round before caught their flag.
class AdaptiveSpin {
public:
    static constexpr double defaultLimit = 50e-6;

    // Spins until `flag` is set or `limit` seconds pass; returns whether it
    // was set. Returns false at once when this round does not spin.
    bool waitFor(const std::atomic<bool>& flag, double limit = defaultLimit);

    bool isSpinning() const { return round_.enabled; }

private:
    static constexpr int roundLength = 64;
    static constexpr int trialLength = 8;

    static bool spin(const std::atomic<bool>& flag, double limit);

    struct Round {
        bool enabled = true;
        int waits = 0;
        int tried = 0;
        int caught = 0;
    };
    Round round_;
};

}  // namespace platform
