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
    EXPECT_EQ(*disk.frameForNow(), 400u);
    output.value().reset();
}

TEST(DiskAudioOutputTest, AnUnwritablePathIsAnError)
{
    auto output = DiskAudioOutput::create("/nonexistent-dir/out.wav", {44100, 1, 256}, [](float*, size_t) {});
    ASSERT_TRUE(output.isError());
    EXPECT_NE(output.error().message()->find("/nonexistent-dir/out.wav"), std::string::npos);
}
