#include "platform/core/AdaptiveSpin.h"

#include <gtest/gtest.h>

using platform::AdaptiveSpin;

namespace {

// Waits with a zero limit never spin in real time, so a round is quick to
// play through; a set flag is caught before the first look at the clock.
void playRound(AdaptiveSpin& spin, int waits, bool flagIsSet)
{
    std::atomic<bool> flag = flagIsSet;
    for (int i = 0; i < waits; ++i)
        spin.waitFor(flag, 0);
}

}  // namespace

TEST(AdaptiveSpinTest, StopsAfterARoundOfMissesAndResumesWhenATrialCatches)
{
    AdaptiveSpin spin;
    std::atomic<bool> set = true;
    std::atomic<bool> unset = false;
    EXPECT_TRUE(spin.isSpinning());
    EXPECT_TRUE(spin.waitFor(set, 0));

    playRound(spin, 63, false);
    EXPECT_FALSE(spin.isSpinning());
    // The trial at the start of a quiet round still catches.
    EXPECT_TRUE(spin.waitFor(set, 0));
    // Past the trial, the round does not even look.
    playRound(spin, 7, false);
    EXPECT_FALSE(spin.waitFor(set, 0));

    // A round whose trial caught every time spins again.
    AdaptiveSpin recovering;
    playRound(recovering, 64, false);
    playRound(recovering, 64, true);
    EXPECT_TRUE(recovering.isSpinning());
    EXPECT_FALSE(recovering.waitFor(unset, 0));
}
