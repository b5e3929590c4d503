/*
 * Tests SoundClip. load decodes WAV and AIFF files into a requested rate and channel count, and
 * convert performs the channel and rate conversion on raw interleaved samples. load's output for a
 * file matches convert applied to the same samples as libsndfile decodes them. Failures arrive in
 * the system-sound error domain with a status code and a message. An empty but valid file loads as
 * a clip of zero frames.
 */
#include "platform/audio/SoundClip.h"

#include "platform/audio/SystemSoundError.h"
#include "tests/audio/AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>

using platform::SoundClip;
using namespace audiotest;

namespace {

// Formats are {sample rate, channel count}.
const SoundClip::Format kMono44k {44100, 1};
const SoundClip::Format kStereo44k {44100, 2};

}  // namespace

TEST(SoundClipTest, EveryClipOfTheBoardLoadsShortAndBelowTheLimiter)
{
    // Each clip must load as 44.1 kHz stereo, last between 0.2 and 1.5 seconds, and peak between
    // 0.3 and 0.8.
    const char* clips[] = {"yeah.wav", "skt.wav", "wat.wav", "fat.wav", "gorvik.aif", "quazz.wav", "tembley.wav",
        "hion.aif", "rocks.aif", "huh.wav", "shit.wav", "hrs.wav", "4.wav", "free.wav", "slap.aif", "getaway.wav",
        "time.aif", "ok.wav", "anthrax.wav", "wtf.wav", "i.wav", "snorp.wav", "drink.wav", "shitty.wav"};
    for (const char* name : clips) {
        SCOPED_TRACE(name);
        auto clip = SoundClip::load(resource(name), kStereo44k);
        ASSERT_FALSE(clip.isError()) << clip.error().description();
        EXPECT_GT((*clip)->duration(), 0.2);
        EXPECT_LT((*clip)->duration(), 1.5);
        const float* samples = (*clip)->samples();
        float peak = 0;
        for (size_t i = 0; i < (*clip)->frameCount() * 2; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        // A clip alone plays bit for bit: it stays under the mixer's knee.
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.8f);
    }
}

TEST(SoundClipTest, DoublingTheRateKeepsEverySourceSample)
{
    Sound source = readSound(resource("yeah.wav"));
    // The source is 22050 Hz, so loading at 44100 exactly doubles the frame count.
    ASSERT_EQ(source.sampleRate, 22050);
    auto clip = SoundClip::load(resource("yeah.wav"), kMono44k);
    ASSERT_FALSE(clip.isError());
    ASSERT_EQ((*clip)->frameCount(), source.frames() * 2);
    for (size_t i = 0; i < source.frames(); ++i)
        ASSERT_EQ((*clip)->samples()[2 * i], source.at(i)) << "frame " << i;
}

TEST(SoundClipTest, ConvertsChannelsAndRates)
{
    struct Case {
        const char* name;
        std::vector<float> in;
        SoundClip::Format from, to;
        std::vector<float> expected;
    };
    // Stereo to mono averages each pair: (0.2 + 0.4)/2 = 0.3 and (−0.2 + 0)/2 = −0.1. Going from
    // 22050 to 44100 doubles 3 frames to 6, or 2 frames to 4 stereo frames (8 samples). Empty
    // input gives empty output.
    const Case cases[] = {
        {"same format", {0.1f, -0.2f}, kMono44k, kMono44k, {0.1f, -0.2f}},
        {"mono spreads to both channels", {0.1f, -0.2f}, kMono44k, kStereo44k, {0.1f, 0.1f, -0.2f, -0.2f}},
        {"stereo averages to mono", {0.2f, 0.4f, -0.2f, 0.0f}, kStereo44k, kMono44k, {0.3f, -0.1f}},
        {"constant survives a rate change", {0.25f, 0.25f, 0.25f}, {22050, 1}, kMono44k,
            {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {"rate and channels at once", {0.5f, 0.5f}, {22050, 1}, kStereo44k,
            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"empty", {}, {48000, 2}, kMono44k, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = SoundClip::convert(c.in, c.from, c.to);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
    }

    // 48 kHz to 44.1 kHz: the length scales and a sine stays a sine.
    std::vector<float> sine(4800);
    // 4800 samples at 48 kHz is 0.1 s of a 440 Hz tone at half amplitude.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0);
    auto out = SoundClip::convert(sine, {48000, 1}, kMono44k);
    // 0.1 s at 44.1 kHz is 4410 frames.
    ASSERT_EQ(out.size(), 4410u);
    // The last frame interpolates past the source's end, where it is held flat.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        ASSERT_NEAR(out[i], 0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0), 1e-3) << i;
}

TEST(SoundClipTest, ReadsWavAndAiffEncodings)
{
    TemporaryDirectory directory;
    struct Case {
        const char* file;
        int format;
        int sampleRate;
        int channels;
    };
    // Each case writes a 480-frame ramp with libsndfile in the given container and sample
    // encoding, then loads it as 44.1 kHz stereo.
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 1},
        {"pcm16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
        {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 1},
        {"pcm16-48k.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = directory.file(c.file);
        ASSERT_TRUE(writeSound(path, ramp(480, c.sampleRate, c.channels), c.format));
        Sound stored = readSound(path);
        auto clip = SoundClip::load(path, kStereo44k);
        ASSERT_FALSE(clip.isError()) << clip.error().description();
        EXPECT_EQ((*clip)->format(), kStereo44k);
        if (c.sampleRate != 44100) {
            // 480 frames at 48 kHz is 0.01 s, which is 441 frames at 44.1 kHz.
            EXPECT_EQ((*clip)->frameCount(), 441u);
            continue;
        }
        ASSERT_EQ((*clip)->frameCount(), stored.frames());
        // For 44.1 kHz files the loaded clip must equal convert applied to libsndfile's own
        // decoding, so decoding adds nothing of its own.
        auto expected = SoundClip::convert(stored.samples, {c.sampleRate, c.channels}, kStereo44k);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), (*clip)->samples()));
    }
}

TEST(SoundClipTest, RefusesWhatItCannotPlay)
{
    TemporaryDirectory directory;
    std::ofstream(directory.file("text.wav")) << "RIFF? no, just text";
    ASSERT_TRUE(writeSound(directory.file("voice.flac"), ramp(1000, 44100, 1), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    // 31 seconds at 8000 Hz, which load must refuse as too long.
    ASSERT_TRUE(writeSound(directory.file("long.wav"), ramp(8000 * 31, 8000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(writeSound(directory.file("empty.wav"), Sound {{}, 44100, 1}, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    struct Case {
        std::string path;
        SoundClip::Format format;
        platform::OSStatus status;
    };
    // A missing file, a missing parent directory and a directory all count as file-not-found. Text
    // posing as WAV and a FLAC file are unsupported formats. An empty path or a target rate of 0
    // is a bad parameter.
    const Case cases[] = {
        {directory.file("missing.wav"), kMono44k, platform::kSystemSoundFileNotFoundError},
        {directory.file("missing/inside.wav"), kMono44k, platform::kSystemSoundFileNotFoundError},
        {directory.path(), kMono44k, platform::kSystemSoundFileNotFoundError},
        {directory.file("text.wav"), kMono44k, platform::kSystemSoundUnsupportedFormatError},
        {directory.file("voice.flac"), kMono44k, platform::kSystemSoundUnsupportedFormatError},
        {directory.file("long.wav"), kMono44k, platform::kSystemSoundTooLongError},
        {"", kMono44k, platform::kSystemSoundBadParameterError},
        {resource("yeah.wav"), {0, 1}, platform::kSystemSoundBadParameterError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto clip = SoundClip::load(c.path, c.format);
        ASSERT_TRUE(clip.isError());
        EXPECT_EQ(clip.error().domain(), platform::kSystemSoundErrorDomain);
        EXPECT_EQ(clip.error().code(), c.status);
        // Every failure carries a message in addition to its code.
        EXPECT_TRUE(clip.error().message().has_value());
    }

    // An empty but well-formed file is a sound of no length, not an error.
    auto empty = SoundClip::load(directory.file("empty.wav"), kMono44k);
    ASSERT_FALSE(empty.isError());
    EXPECT_EQ((*empty)->frameCount(), 0u);
}
