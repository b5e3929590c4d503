/*
 * Tests SystemSoundService. The fixture creates a disk-mode service writing played.wav while a
 * ManualClock is the shared clock, so a press at t seconds lands at frame t × 44100 in the mono
 * file. Calling written() flushes the service and reads the file back. decoded() loads the same
 * clip at 44.1 kHz mono and gives the exact samples the file should hold. Further tests parse
 * configuration strings and run the dummy driver on the real clock and the main run loop.
 */
#include "platform/audio/SystemSoundService.h"

#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "tests/audio/AudioTestSupport.h"

#include "ThreadCount.h"

#include <filesystem>
#include <fstream>

using namespace platform;
using namespace audiotest;

namespace {

constexpr int kRate = 44100;

class SystemSoundServiceTest : public ::testing::Test {
protected:
    // Also called directly inside a test, after the framework has already run it once, so it must
    // cope with an existing service.
    void SetUp() override
    {
        // Before the file is opened anew: one file, one writer.
        service_.reset();
        // The manual clock is installed before the service is created.
        Clock::setShared(clock_);
        SystemSoundService::Configuration configuration;
        configuration.mode = SystemSoundService::Mode::Disk;
        configuration.diskPath = directory_.file("played.wav");
        auto service = SystemSoundService::create(configuration);
        ASSERT_FALSE(service.isError()) << service.error().description();
        service_ = std::move(service.value());
    }
    void TearDown() override
    {
        service_.reset();
        // Clears the shared clock so later tests start without it.
        Clock::setShared(nullptr);
    }

    SystemSoundID create(const std::string& clip)
    {
        auto id = service_->createSound(resource(clip));
        EXPECT_FALSE(id.isError()) << id.error().description();
        // Zero stands for "no sound", just as the service never issues it as an id.
        return id.isError() ? 0 : id.value();
    }
    void play(SystemSoundID id)
    {
        auto result = service_->play(id);
        EXPECT_FALSE(result.isError()) << result.error().description();
    }
    Sound written()
    {
        service_->flush();
        return readSound(directory_.file("played.wav"));
    }
    static std::vector<float> decoded(const std::string& clip)
    {
        // Decoded at the file's own format, 44.1 kHz mono, so one sample equals one frame of the
        // output.
        auto loaded = SoundClip::load(resource(clip), {kRate, 1});
        EXPECT_FALSE(loaded.isError());
        const SoundClip& c = *loaded.value();
        return std::vector<float>(c.samples(), c.samples() + c.frameCount());
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    TemporaryDirectory directory_;
    std::unique_ptr<SystemSoundService> service_;
};

}  // namespace

TEST_F(SystemSoundServiceTest, AClipIsWrittenFromThePressTimeOn)
{
    // Each clip runs on a fresh service and file, through explicit SetUp and TearDown calls.
    for (const char* name : {"yeah.wav", "gorvik.aif"}) {
        SCOPED_TRACE(name);
        SetUp();
        SystemSoundID id = create(name);
        clock_->advance(0.25);
        play(id);
        clock_->advance(1.5);
        Sound out = written();
        auto clip = decoded(name);

        ASSERT_EQ(out.sampleRate, kRate);
        ASSERT_EQ(out.channels, 1);
        // 0.25 s + 1.5 s = 1.75 s, which is 77175 frames. The press lands at frame 11025, and
        // everything outside the clip is exact silence.
        ASSERT_EQ(out.frames(), size_t(1.75 * kRate));
        const size_t press = size_t(0.25 * kRate);
        for (size_t i = 0; i < press; ++i)
            ASSERT_EQ(out.at(i), 0.0f) << "before the press, frame " << i;
        for (size_t i = 0; i < clip.size(); ++i)
            ASSERT_EQ(out.at(press + i), clip[i]) << "clip frame " << i;
        for (size_t i = press + clip.size(); i < out.frames(); ++i)
            ASSERT_EQ(out.at(i), 0.0f) << "after the clip, frame " << i;
        TearDown();
    }
}

TEST_F(SystemSoundServiceTest, TwoQuickPlaysOfOneSoundOverlap)
{
    SystemSoundID id = create("skt.wav");
    clock_->advance(0.1);
    play(id);
    clock_->advance(0.05);
    play(id);
    clock_->advance(1.0);
    Sound out = written();
    auto clip = decoded("skt.wav");
    // The presses land at frames 4410 and 6615, 2205 frames apart.
    const size_t first = size_t(0.1 * kRate), second = size_t(0.15 * kRate), gap = second - first;
    // The clip outlasts twice the gap, so the two plays really overlap.
    ASSERT_GT(clip.size(), gap * 2);
    for (size_t i = 0; i < clip.size() + gap; ++i) {
        float a = i < clip.size() ? clip[i] : 0.0f;
        float b = i >= gap && i - gap < clip.size() ? clip[i - gap] : 0.0f;
        // Where the plays overlap, the file holds the limited sum of the two clips.
        ASSERT_FLOAT_EQ(out.at(first + i), Mixer::limit(a + b)) << "frame " << i;
    }
}

TEST_F(SystemSoundServiceTest, CreateFailuresGiveTheirStatusAndNoSound)
{
    std::ofstream(directory_.file("notes.wav")) << "not audio";
    struct Case {
        std::string path;
        OSStatus status;
    };
    const Case cases[] = {
        {directory_.file("missing.wav"), kSystemSoundFileNotFoundError},
        // The slot table's types are exact: rocks is an "aif".
        {resource("rocks.wav"), kSystemSoundFileNotFoundError},
        {directory_.file("notes.wav"), kSystemSoundUnsupportedFormatError},
        {"", kSystemSoundBadParameterError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto id = service_->createSound(c.path);
        ASSERT_TRUE(id.isError());
        EXPECT_EQ(systemSoundStatus(id.error()), c.status);
    }
    // No failed create leaves a sound behind.
    EXPECT_EQ(service_->soundCount(), 0u);
}

TEST_F(SystemSoundServiceTest, IdsAreNonZeroAndDistinctAndZeroIsNeverASound)
{
    // Creating the same file twice still yields two separate ids.
    SystemSoundID a = create("yeah.wav"), b = create("yeah.wav"), c = create("time.aif");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(service_->soundCount(), 3u);
    auto result = service_->play(0);
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(systemSoundStatus(result.error()), kSystemSoundUnknownSoundError);
}

TEST_F(SystemSoundServiceTest, DisposeForgetsTheSoundButLetsItsPlayFinish)
{
    SystemSoundID id = create("ok.wav");
    play(id);
    clock_->advance(0.1);
    ASSERT_FALSE(service_->dispose(id).isError());
    EXPECT_FALSE(service_->hasSound(id));
    // Once disposed, both play and dispose answer with unknown sound.
    for (auto result : {service_->play(id), service_->dispose(id)}) {
        ASSERT_TRUE(result.isError());
        EXPECT_EQ(systemSoundStatus(result.error()), kSystemSoundUnknownSoundError);
    }
    clock_->advance(1.0);
    Sound out = written();
    auto clip = decoded("ok.wav");
    // The play already started runs to its end even though its sound was disposed.
    for (size_t i = 0; i < clip.size(); ++i)
        ASSERT_EQ(out.at(i), clip[i]) << i;
}

TEST_F(SystemSoundServiceTest, CreatesFromFileURLs)
{
    std::string spaced = directory_.file("with space.wav");
    std::filesystem::copy_file(resource("yeah.wav"), spaced);
    // The path is percent-escaped, with only "/-._~" left as is, so the space becomes %20 and must
    // be decoded back.
    auto url = URL::parse("file://" + URL::percentEscape(spaced, URL::AllowedSet("/-._~")));
    ASSERT_TRUE(url);
    EXPECT_FALSE(service_->createSound(*url).isError());

    // A non-file scheme, or a file URL naming another host, is a bad parameter.
    for (const char* text : {"http://localhost/yeah.wav", "file://elsewhere/tmp/yeah.wav"}) {
        auto id = service_->createSound(*URL::parse(text));
        ASSERT_TRUE(id.isError()) << text;
        EXPECT_EQ(systemSoundStatus(id.error()), kSystemSoundBadParameterError);
    }
}

TEST_F(SystemSoundServiceTest, ManyPlaysBetweenFlushesAreAllWritten)
{
    // More plays than the mixer's queue holds: the file output catches up
    // instead of dropping any.
    SystemSoundID id = create("i.wav");
    // 400 plays 4 ms apart span 1.6 s.
    for (int i = 0; i < 400; ++i) {
        play(id);
        clock_->advance(0.004);
    }
    clock_->advance(1.0);
    written();
    // Every play started, and every voice has finished by the end.
    EXPECT_EQ(service_->mixer().voicesStarted(), 400u);
    EXPECT_EQ(service_->mixer().activeVoiceCount(), 0u);
}

TEST_F(SystemSoundServiceTest, ANewClockContinuesTheFileWhereItStood)
{
    play(create("fat.wav"));
    clock_->advance(0.5);
    // 0.5 s at 44100 Hz is 22050 frames.
    EXPECT_EQ(written().frames(), size_t(0.5 * kRate));

    // An earlier time, then the system clock, decades later: neither may
    // rewind the file or fill it with the years between.
    auto earlier = std::make_shared<ManualClock>(5e8);
    Clock::setShared(earlier);
    EXPECT_EQ(written().frames(), size_t(0.5 * kRate));
    earlier->advance(0.25);
    EXPECT_EQ(written().frames(), size_t(0.75 * kRate));
    Clock::setShared(nullptr);
    // Switching to the system clock adds less than one second of audio, not the gap between the
    // two clocks.
    EXPECT_LT(written().frames(), size_t(1.75 * kRate));
}

TEST(SystemSoundServiceConfigurationTest, ParsesModeAndPeriod)
{
    using Mode = SystemSoundService::Mode;
    struct Case {
        const char* mode;
        const char* period;
        bool ok;
        Mode expectedMode;
        const char* path;
        int frames;
    };
    // The columns are mode string, period string, expected success, mode, disk path and period
    // frames. Empty strings mean device mode with 256 frames. "disk:" needs a path after the
    // colon. A period of 16 or 512 is accepted, but 15 and 8193 are refused, and so is any
    // trailing text such as "256x".
    const Case cases[] = {
        {"", "", true, Mode::Device, "", 256},
        {"device", "512", true, Mode::Device, "", 512},
        {"dummy", "16", true, Mode::Dummy, "", 16},
        {"disk:/tmp/out.wav", "", true, Mode::Disk, "/tmp/out.wav", 256},
        {"disk:", "", false, Mode::Device, "", 0},
        {"speakers", "", false, Mode::Device, "", 0},
        {"dummy", "15", false, Mode::Device, "", 0},
        {"dummy", "8193", false, Mode::Device, "", 0},
        {"dummy", "256x", false, Mode::Device, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.period);
        auto configuration = SystemSoundService::Configuration::parse(c.mode, c.period);
        ASSERT_EQ(!configuration.isError(), c.ok);
        if (!c.ok) {
            // Every refused configuration maps to bad parameter.
            EXPECT_EQ(systemSoundStatus(configuration.error()), kSystemSoundBadParameterError);
            continue;
        }
        EXPECT_EQ(configuration->mode, c.expectedMode);
        EXPECT_EQ(configuration->diskPath, c.path);
        EXPECT_EQ(configuration->periodFrames, c.frames);
    }
}

TEST(SystemSoundServiceDummyTest, TheDummyDriverPullsAudioInRealTime)
{
    SystemSoundService::Configuration configuration;
    configuration.mode = SystemSoundService::Mode::Dummy;
    auto service = SystemSoundService::create(configuration);
    ASSERT_FALSE(service.isError()) << service.error().description();
    // The dummy driver's description contains "dummy".
    EXPECT_NE((*service)->output().description().find("dummy"), std::string::npos);
    auto id = (*service)->createSound(resource("huh.wav"));
    ASSERT_FALSE(id.isError());
    ASSERT_FALSE((*service)->play(id.value()).isError());
    // The dummy driver renders on its own thread in real time. The main run loop is pumped for up
    // to 10 s until the play has started a voice.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return (*service)->mixer().voicesStarted() == 1; }, 10.0));
}

TEST(SystemSoundServiceDummyTest, ShutDownJoinsTheAudioThreadAndLaterCallsStillAnswer)
{
    size_t before = testing_support::threadCount();
    SystemSoundService::Configuration configuration;
    configuration.mode = SystemSoundService::Mode::Dummy;
    auto service = SystemSoundService::create(configuration);
    ASSERT_FALSE(service.isError()) << service.error().description();
    auto id = (*service)->createSound(resource("huh.wav"));
    ASSERT_FALSE(id.isError());
    ASSERT_FALSE((*service)->play(id.value()).isError());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return (*service)->mixer().voicesStarted() == 1; }, 10.0));
    // A running service has added at least one thread.
    EXPECT_GT(testing_support::threadCount(), before);

    (*service)->shutDown();
    // shutDown joins the audio thread, so the thread count returns to its earlier value.
    // Afterwards play still answers without error, and a second shutDown is accepted.
    EXPECT_EQ(testing_support::threadCountSettlingAt(before), before);
    EXPECT_FALSE((*service)->play(id.value()).isError());
    (*service)->shutDown();
}
