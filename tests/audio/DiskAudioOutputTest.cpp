/*
 * Tests DiskAudioOutput, which pulls frames from a render callback and writes them to a WAV file.
 * Writing can follow the shared manual clock or run ahead of it through renderFrames. Flushing
 * mid-stream keeps the file readable. A second test shows that trailing silence is held back until
 * another sound arrives. A third shows that an unwritable path fails with an error that names the
 * path.
 */
#include "platform/audio/DiskAudioOutput.h"

#include "ManualClockScope.h"
#include "platform/core/ManualClock.h"
#include "tests/audio/AudioTestSupport.h"

using namespace platform;
using namespace audiotest;

TEST(DiskAudioOutputTest, WritesInStepWithTheClockOrOnDemandAndStaysReadable)
{
    testing_support::ManualClockScope clockScope;
    auto clock = clockScope.pointer();
    TemporaryDirectory directory;
    float next = 0;
    // At 1000 Hz one clock second is 1000 frames. The callback writes a running counter over 4096
    // into both channels, so frame f must read back as f/4096.
    auto output = DiskAudioOutput::create(directory.file("out.wav"), {1000, 2, 64}, [&](float* out, size_t frames) {
        for (size_t i = 0; i < frames; ++i, next += 1)
            out[2 * i] = out[2 * i + 1] = next / 4096;
    });
    ASSERT_FALSE(output.isError());
    DiskAudioOutput& disk = *output.value();

    struct Step {
        double advance;
        uint64_t renderFrames;
        size_t framesInFile;
    };
    // The columns are seconds to advance, frames to render on demand, and the expected file
    // length. 0.25 s gives 250 frames. Rendering 100 on demand gives 350. After another 0.05 s the
    // clock stands at 300, still behind 350, so nothing is added. After another 0.1 s it stands at
    // 400, so 50 more frames are written.
    const Step steps[] = {
        {0.0, 0, 0},
        {0.25, 0, 250},
        {0.0, 0, 250},
        {0.0, 100, 350},   // ahead of the clock, on demand
        {0.05, 0, 350},    // the clock has not caught up: nothing more
        {0.1, 0, 400},
    };
    for (const auto& step : steps) {
        clock->advance(step.advance);
        disk.renderFrames(step.renderFrames);
        disk.flush();
        EXPECT_EQ(disk.framesWritten(), step.framesInFile);
        // Flushing rewrites the header: the open file reads back whole.
        Sound written = readSound(directory.file("out.wav"));
        ASSERT_EQ(written.frames(), step.framesInFile);
        ASSERT_EQ(written.channels, 2);
        for (size_t f = 0; f < written.frames(); ++f)
            ASSERT_EQ(written.at(f, 1), float(f) / 4096) << f;
    }
    // Total clock time is 0.4 s, which is 400 frames at 1000 Hz.
    EXPECT_EQ(*disk.frameForNow(), 400u);
    output.value().reset();
}

// A long silence is not stored sample by sample when no sound follows it:
// the file ends a limited time after the last sound, and silence between
// sounds keeps its length.
TEST(DiskAudioOutputTest, TrailingSilenceIsHeldBackUntilASoundFollows)
{
    testing_support::ManualClockScope clockScope;
    TemporaryDirectory directory;
    uint64_t frame = 0;
    // Sound occupies frames 100–149 and 30000–30009; every other frame is silence.
    auto soundAt = [](uint64_t f) { return (f >= 100 && f < 150) || (f >= 30000 && f < 30010) ? 0.5f : 0.0f; };
    auto output = DiskAudioOutput::create(directory.file("out.wav"), {1000, 1, 10}, [&](float* out, size_t frames) {
        for (size_t i = 0; i < frames; ++i)
            out[i] = soundAt(frame++);
    });
    ASSERT_FALSE(output.isError());
    DiskAudioOutput& disk = *output.value();
    // The trailing-silence limit expressed in frames at this 1000 Hz rate.
    const size_t limit = size_t(DiskAudioOutput::maximumTrailingSilence * 1000);
    // Cumulative times are 0.05, 1.05, 4.05, 24.05, 34.05 and 634.05 s. Up to 4.05 s the whole
    // stream is stored. At 24.05 s the file stops at limit frames after the first sound's end at
    // 150. At 34.05 s the second sound has arrived, so the held silence is written in full
    // (34050). At 634.05 s the file again stops limit frames after 30010.
    const std::pair<double, size_t> steps[] = {
        {0.05, 50}, {1.0, 1050}, {3.0, 4050}, {20.0, 150 + limit}, {10.0, 34050}, {600.0, 30010 + limit},
    };
    for (const auto& [advance, inFile] : steps) {
        clockScope.pointer()->advance(advance);
        disk.flush();
        EXPECT_EQ(disk.framesInFile(), inFile) << advance;
        Sound written = readSound(directory.file("out.wav"));
        ASSERT_EQ(written.frames(), inFile);
        for (size_t f = 0; f < written.frames(); ++f)
            ASSERT_EQ(written.at(f, 0), soundAt(f)) << f;
    }
    // framesWritten counts every rendered frame, held-back silence included (634.05 s × 1000).
    EXPECT_EQ(disk.framesWritten(), 634050u);
    output.value().reset();
    // Closing the output does not append the held-back silence.
    EXPECT_EQ(readSound(directory.file("out.wav")).frames(), 30010 + limit);
}

TEST(DiskAudioOutputTest, AnUnwritablePathIsAnError)
{
    auto output = DiskAudioOutput::create("/nonexistent-dir/out.wav", {44100, 1, 256}, [](float*, size_t) {});
    ASSERT_TRUE(output.isError());
    // The error message carries the offending path.
    EXPECT_NE(output.error().message()->find("/nonexistent-dir/out.wav"), std::string::npos);
}
