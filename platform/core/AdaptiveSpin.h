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
// spinning only takes CPU from them. So waits are judged in rounds of 64: a
// round spins if at least half the spins of the round before caught their
// flag. While rounds do not pay, every 16th one spins anyway, as a trial. A
// trial is a whole round because a quick answer often needs every thread of
// the exchange awake: its first spins wake the exchange up, the rest show
// whether it stays quick.
class AdaptiveSpin {
public:
    static constexpr double defaultLimit = 50e-6;

    // Spins until `flag` is set or `limit` seconds pass; returns whether it
    // was set. Returns false at once when this round does not spin.
    bool waitFor(const std::atomic<bool>& flag, double limit = defaultLimit);

    bool isSpinning() const { return round_.enabled; }

    // One spin, whatever earlier ones did: for a wait that is known to be
    // short when it happens at all.
    static bool spin(const std::atomic<bool>& flag, double limit = defaultLimit);

private:
    static constexpr int roundLength = 64;
    static constexpr int roundsBetweenTrials = 16;

    struct Round {
        bool enabled = true;
        int waits = 0;
        int tried = 0;
        int caught = 0;
    };
    Round round_;
    int quietRounds_ = 0;
};

}  // namespace platform
