/*
 * Tests Mixer. Voices are summed, and the static limit() curve bends loud sums toward ±1 while
 * leaving quiet ones untouched. Voices start on their requested frame across block boundaries.
 * Finished clips go back to the control side for collectFinished to release. A full mixer drops
 * its oldest voice. enqueue refuses null clips, clips with the wrong channel count, and anything
 * beyond a full queue.
 */
#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using platform::Mixer;
using platform::SoundClip;

namespace {

std::shared_ptr<const SoundClip> constantClip(size_t frames, float value, int channels = 1)
{
    // Every clip here is 44100 Hz, with `value` in every sample of every channel.
    return SoundClip::fromSamples(std::vector<float>(frames * size_t(channels), value), {44100, channels});
}

std::shared_ptr<const SoundClip> rampClip(size_t frames)
{
    // Each sample is distinct and nonzero (0.001, 0.002, …), so an offset start or a skipped
    // sample changes what is compared.
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = 0.001f * float(i + 1);
    return SoundClip::fromSamples(std::move(samples), {44100, 1});
}

std::vector<float> render(Mixer& mixer, size_t frames, size_t period = 64)
{
    std::vector<float> out(frames * size_t(mixer.channels()));
    // Renders in blocks of `period` frames, with a shorter final block. For 10 frames at period 64
    // there is a single call of 10. The output pointer advances by frames × channels.
    for (size_t done = 0; done < frames; done += period)
        mixer.render(out.data() + done * size_t(mixer.channels()), std::min(period, frames - done));
    return out;
}

}  // namespace

TEST(MixerTest, LimiterIsIdentityBelowTheKneeAndNeverPassesFullScale)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        float out;
    };
    // Exact cases: values under the knee pass unchanged, infinities map to ±1, and NaN maps to 0.
    const Case exact[] = {{0, 0}, {0.5f, 0.5f}, {-0.8f, -0.8f}, {inf, 1}, {-inf, -1},
        {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : exact)
        EXPECT_EQ(Mixer::limit(c.in), c.out) << c.in;

    float previous = Mixer::limit(-64);
    // Sweeps ±64 in steps of 0.01 and checks that the curve stays within ±1, never decreases, and
    // is odd (limit(−x) = −limit(x)).
    for (float x = -64; x <= 64; x += 0.01f) {
        float y = Mixer::limit(x);
        ASSERT_LE(std::fabs(y), 1.0f) << x;
        ASSERT_GE(y, previous) << "not monotonic at " << x;
        ASSERT_EQ(Mixer::limit(-x), -y) << x;
        previous = y;
    }
    // Smooth at the knee: no step where the curve bends.
    EXPECT_NEAR(Mixer::limit(0.80001f), 0.80001f, 1e-5);
    // Full scale is bent, but still loud.
    EXPECT_GT(Mixer::limit(1.0f), 0.9f);
}

TEST(MixerTest, OverlappingVoicesSumAndLoudSumsBendInsteadOfWrapping)
{
    Mixer mixer(1);
    ASSERT_TRUE(mixer.enqueue(constantClip(100, 0.25f)));
    ASSERT_TRUE(mixer.enqueue(constantClip(50, 0.5f)));
    auto quiet = render(mixer, 128);
    // Both clips overlap for the first 50 frames, giving 0.25 + 0.5. Frames 50–99 hold the longer
    // clip alone, and from frame 100 on there is silence.
    EXPECT_EQ(quiet[0], 0.75f);
    EXPECT_EQ(quiet[49], 0.75f);
    EXPECT_EQ(quiet[50], 0.25f);
    EXPECT_EQ(quiet[99], 0.25f);
    EXPECT_EQ(quiet[100], 0.0f);

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(mixer.enqueue(constantClip(10, 0.9f)));
    auto loud = render(mixer, 10);
    EXPECT_GT(loud[0], 0.99f);
    EXPECT_LE(loud[0], 1.0f);
}

TEST(MixerTest, VoicesStartOnTheirFrameAcrossBlocks)
{
    struct Case {
        uint64_t startFrame;
        size_t firstNonZero;
    };
    // Blocks of 64 frames; the mixer has already rendered 64 when the voice is queued.
    const Case cases[] = {{Mixer::kAsSoonAsPossible, 64}, {0, 64}, {64, 64}, {100, 100}, {128, 128}, {200, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startFrame);
        Mixer mixer(1);
        render(mixer, 64);
        auto clip = rampClip(50);
        ASSERT_TRUE(mixer.enqueue(clip, c.startFrame));
        auto out = render(mixer, 256);
        // Converts the absolute start frame to an index into the second render. For example, 100 −
        // 64 = 36.
        size_t first = c.firstNonZero - 64;
        for (size_t i = 0; i < first; ++i)
            ASSERT_EQ(out[i], 0.0f) << i;
        for (size_t i = 0; i < 50; ++i)
            ASSERT_EQ(out[first + i], clip->samples()[i]) << i;
        EXPECT_EQ(out[first + 50], 0.0f);
    }
}

TEST(MixerTest, FinishedClipsAreReleasedOnTheControlSideOnly)
{
    Mixer mixer(1);
    auto clip = constantClip(100, 0.1f);
    ASSERT_TRUE(mixer.enqueue(clip));
    render(mixer, 64);
    // Two owners: the test's pointer and the playing voice.
    EXPECT_EQ(clip.use_count(), 2);
    EXPECT_EQ(mixer.activeVoiceCount(), 1u);
    render(mixer, 64);
    // Finished, but the render side handed the reference back instead of dropping it.
    EXPECT_EQ(mixer.activeVoiceCount(), 0u);
    EXPECT_EQ(clip.use_count(), 2);
    mixer.collectFinished();
    EXPECT_EQ(clip.use_count(), 1);
    // Counters are cumulative: one voice was started and two 64-frame blocks were rendered.
    EXPECT_EQ(mixer.voicesStarted(), 1u);
    EXPECT_EQ(mixer.framesRendered(), 128u);
}

TEST(MixerTest, AFullMixerCutsOffItsOldestVoice)
{
    // As the test expects, this mixer holds two voices at once.
    Mixer mixer(1, 2);
    auto first = constantClip(1000, 0.1f);
    ASSERT_TRUE(mixer.enqueue(first));
    render(mixer, 16);
    ASSERT_TRUE(mixer.enqueue(constantClip(1000, 0.2f)));
    render(mixer, 16);
    ASSERT_TRUE(mixer.enqueue(constantClip(1000, 0.4f)));
    auto out = render(mixer, 16);
    // The 0.1 voice has been cut off by the third enqueue, leaving 0.2 + 0.4.
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    mixer.collectFinished();
    // The evicted clip is released once collectFinished runs.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(MixerTest, RefusesWrongChannelCountsAndAFullQueue)
{
    Mixer mixer(2, 4, 4);
    // A mono clip does not fit a stereo mixer, and a null clip is refused.
    EXPECT_FALSE(mixer.enqueue(constantClip(10, 0.1f, 1)));
    EXPECT_FALSE(mixer.enqueue(nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(mixer.enqueue(constantClip(10, 0.1f, 2)));
    // The fifth clip finds the queue full until a render drains it.
    EXPECT_FALSE(mixer.enqueue(constantClip(10, 0.1f, 2)));
    // Rendering drains the queue.
    render(mixer, 64);
    EXPECT_TRUE(mixer.enqueue(constantClip(10, 0.1f, 2)));
}
