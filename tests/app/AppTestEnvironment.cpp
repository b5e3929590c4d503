/*
 * Implements the process-wide setup the application tests share. A gtest global Environment
 * installs a manual clock as the shared clock, points the main bundle at the app resources,
 * registers the interface classes, and starts a disk-mode sound service writing to a file in a
 * temporary folder. Its start time anchors frame 0, so frameNow maps clock time to a frame of that
 * file. playedAudio flushes the service and reads the file back; decodedClip and matchingFrames
 * let tests locate a resource's exact samples within it.
 */
#include "AppTestEnvironment.h"

#include "app/Classes/TarnwickSBInterfaceClasses.h"
#include "platform/audio/SoundClip.h"
#include "platform/audio/SystemSoundService.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "sandbox/HeadlessCommand.h"
#include "SandboxScope.h"
#include "shell/InterfaceRegistry.h"
#include "TemporaryDirectory.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sndfile.h>

namespace apptest {

namespace {

// Registered once through AddGlobalTestEnvironment, so SetUp runs before any test and TearDown
// after all.
struct Environment : ::testing::Environment {
    void SetUp() override
    {
        directory.emplace();
        platform::Clock::setShared(clock);
        platform::Bundle::setMainBundlePath(resourcesPath());
        registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry::shared());
        platform::SystemSoundService::Configuration configuration;
        configuration.mode = platform::SystemSoundService::Mode::Disk;
        configuration.diskPath = directory->file("played.wav");
        // The configuration must be in place before the first shared() call, which starts the
        // service.
        ASSERT_FALSE(platform::SystemSoundService::configureShared(configuration).isError());
        (void)platform::SystemSoundService::shared();
        // Taken after the service has started, so frame 0 of the written file and `start` refer to
        // the same clock time.
        start = clock->now();
    }
    // The service outlives the tests; what it writes after this goes nowhere.
    void TearDown() override { directory.reset(); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::optional<testing_support::TemporaryDirectory> directory;
    double start = 0;
};

// Leaked on purpose, like the service that writes into its directory.
Environment* environment = static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

}  // namespace

platform::ManualClock& manualClock() { return *environment->clock; }

std::string resourcesPath()
{
    // The TW_SOURCE_DIR environment variable overrides the path compiled in.
    const char* root = std::getenv("TW_SOURCE_DIR");
    return std::string(root ? root : TW_SOURCE_DIR) + "/app/resources";
}

std::vector<float> playedAudio()
{
    // Flushing first makes what was played so far reach the file before it is read.
    platform::SystemSoundService::shared().flush();
    return readAudio(environment->directory->file("played.wav"));
}

std::vector<float> readAudio(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(file);
    if (!file)
        return {};
    EXPECT_EQ(info.samplerate, sampleRate);
    EXPECT_EQ(info.channels, 1);
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// Seconds since start times the sample rate, rounded: 1.5 s after start gives 1.5 * 44100 = 66150.
size_t frameNow() { return size_t(std::llround((manualClock().now() - environment->start) * sampleRate)); }

std::vector<float> decodedClip(const std::string& path)
{
    auto clip = platform::SoundClip::load(path, { sampleRate, 1 });
    EXPECT_FALSE(clip.isError()) << path;
    if (clip.isError())
        return {};
    return std::vector<float>(clip.value()->samples(), clip.value()->samples() + clip.value()->frameCount());
}

size_t matchingFrames(const std::vector<float>& played, size_t frame, const std::vector<float>& clip)
{
    size_t i = 0;
    // Counts from `frame` with exact float equality, stopping at the first mismatch or the end of
    // either buffer; a clip of 100 frames where `played` ends 40 frames after `frame` gives at
    // most 40.
    while (i < clip.size() && frame + i < played.size() && played[frame + i] == clip[i])
        ++i;
    return i;
}

std::string runHeadlessAgainstSandbox(testing_support::SandboxScope& sandbox, const testing_support::TemporaryDirectory& directory,
    std::string_view script, int* status, const std::string& options, const std::string& environment)
{
    EXPECT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"), script).isError());
    sandbox::HeadlessCommand run {.binary = TARNWICK_BINARY,
                                  .bundle = resourcesPath(),
                                  .sandboxAddress = sandbox.server().address(),
                                  .folder = directory.path(),
                                  .script = directory.file("script.txt"),
                                  .options = options,
                                  .environment = environment,
                                  .wrapper = ""};
    *status = std::system(run.command().c_str());
    auto log = platform::FileManager::readFile(run.outputFolder() + "/headless.log");
    // When the run wrote no headless.log, the program's printed output is returned instead.
    return log.isError() ? platform::FileManager::readFile(run.printedFile()).value() : log.value();
}

}  // namespace apptest
