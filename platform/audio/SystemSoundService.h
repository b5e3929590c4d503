#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SystemSoundError.h"
#include "platform/core/ErrorOr.h"
#include "platform/core/URL.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// The short-sound service: sounds are created from WAV or AIFF files, named
// by a non-zero 32-bit id, played at once over whatever is still playing,
// and disposed. Playing never waits: it hands the voice to the mixer's queue
// and returns.
//
// The process-wide service is shared(); separate instances exist for tests
// and benchmarks. Methods may be called from any thread.
class SystemSoundService {
public:
    enum class Mode {
        Device,  // the sound device, or SDL's dummy driver when there is none
        Dummy,   // SDL's dummy driver: real-time pacing, no sound
        Disk,    // a WAV file written in step with the shared clock
    };

    struct Configuration {
        Mode mode = Mode::Device;
        std::string diskPath;
        int sampleRate = 44100;
        // 0: two for a device, one for a file.
        int channels = 0;
        int periodFrames = 256;

        // TW_AUDIO ("device", "dummy", "disk:PATH") and TW_AUDIO_PERIOD
        // (frames per period, 16 to 8192); unset variables keep the defaults.
        static ErrorOr<Configuration> fromEnvironment();
        static ErrorOr<Configuration> parse(std::string_view mode, std::string_view period = {});
    };

    static ErrorOr<std::unique_ptr<SystemSoundService>> create(Configuration);
    ~SystemSoundService();
    SystemSoundService(const SystemSoundService&) = delete;
    SystemSoundService& operator=(const SystemSoundService&) = delete;

    // Created on first use, from the configuration given to configureShared()
    // or else from the environment, and never freed. It is shut down when the
    // process exits: a disk-mode service's file then holds everything played.
    static SystemSoundService& shared();
    // Only before the first use of shared(); fails afterwards.
    static ErrorOrVoid configureShared(Configuration);
    // Tests only: replaces the shared service at once with a fresh one (for
    // example a new disk file whose frame 0 is the current manual-clock
    // time). No other thread may be using the old one.
    static ErrorOrVoid resetSharedForTesting(Configuration);

    ErrorOr<SystemSoundID> createSound(const std::string& path);
    // A "file" URL with no host (or "localhost"); its path is percent-unescaped.
    ErrorOr<SystemSoundID> createSound(const URL& fileURL);
    ErrorOrVoid play(SystemSoundID);
    ErrorOrVoid dispose(SystemSoundID);

    // Writes everything up to the present to a disk output; a no-op for devices.
    void flush();
    // Flushes, then stops the output and the thread that drives it. Calls
    // made afterwards still answer, but nothing more is heard. The shared
    // service is shut down by an exit handler.
    void shutDown();
    // Whether a sound played so far is still sounding at the output's present
    // frame (for a disk output, the clock's present).
    bool isPlaying() const;

    bool hasSound(SystemSoundID) const;
    size_t soundCount() const;
    const Configuration& configuration() const { return configuration_; }
    const AudioOutput& output() const { return *output_; }
    AudioOutput& output() { return *output_; }
    const Mixer& mixer() const { return *mixer_; }

private:
    explicit SystemSoundService(Configuration);
    SystemSoundID nextFreeID();

    Configuration configuration_;
    mutable std::mutex mutex_;
    std::unordered_map<SystemSoundID, std::shared_ptr<const SoundClip>> sounds_;
    SystemSoundID lastID_ = 0;
    // The output frame at which the last sound to end ends.
    uint64_t soundingUntilFrame_ = 0;
    // The output's callback reads mixer_, so the output is declared after it
    // and stops first.
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<AudioOutput> output_;
};

}  // namespace platform
