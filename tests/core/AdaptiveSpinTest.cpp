#include "platform/core/AdaptiveSpin.h"

#include <gtest/gtest.h>

using platform::AdaptiveSpin;

namespace {

constexpr int kRound = 64;

// Waits with a zero limit never spin in real time, so rounds are quick to
// play through; a set flag is caught on the first look.
void play(AdaptiveSpin& spin, int waits, bool flagIsSet)
{
    std::atomic<bool> flag = flagIsSet;
    for (int i = 0; i < waits; ++i)
        spin.waitFor(flag, 0);
}

}  // namespace

TEST(AdaptiveSpinTest, ARoundOfMissesStopsSpinningUntilATrialRoundPays)
{
    AdaptiveSpin spin;
    std::atomic<bool> set = true;
    EXPECT_TRUE(spin.isSpinning());
    EXPECT_TRUE(spin.waitFor(set, 0));

    play(spin, kRound - 1, false);
    EXPECT_FALSE(spin.isSpinning());
    // A quiet round does not even look at the flag.
    EXPECT_FALSE(spin.waitFor(set, 0));

    // The round that failed and fifteen quiet ones, then a trial round.
    play(spin, kRound - 1 + 13 * kRound, true);
    EXPECT_FALSE(spin.isSpinning());
    play(spin, kRound, true);
    EXPECT_TRUE(spin.isSpinning());

    // A trial that pays keeps spinning; one that does not stops again.
    play(spin, kRound, true);
    EXPECT_TRUE(spin.isSpinning());
    play(spin, kRound, false);
    EXPECT_FALSE(spin.isSpinning());
    play(spin, 15 * kRound, false);
    ASSERT_TRUE(spin.isSpinning());
    play(spin, kRound, false);
    EXPECT_FALSE(spin.isSpinning());
}

TEST(AdaptiveSpinTest, HalfTheSpinsCaughtIsEnoughToGoOn)
{
    AdaptiveSpin spin;
    play(spin, kRound / 2, true);
    play(spin, kRound / 2, false);
    EXPECT_TRUE(spin.isSpinning());
    play(spin, kRound / 2 - 1, true);
    play(spin, kRound / 2 + 1, false);
    EXPECT_FALSE(spin.isSpinning());
}
