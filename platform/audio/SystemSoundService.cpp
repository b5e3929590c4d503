/*
 * Builds a short-sound player that sends sound either to an SDL output or to a WAV file, with a
 * mixer that the output's render callback pulls frames from. create() checks the period and picks
 * the channel count. It then opens the output with a callback that reaches the mixer through a raw
 * pointer, makes the mixer to the output's actual channel count, and only then starts the output.
 * Decoded clips are kept in an id-keyed map under mutex_, and play() enqueues a clip on the mixer
 * at the output's present frame. The process-wide instance is made lazily under a separate static
 * mutex, falls back first to defaults and then to the dummy driver, and is shut down by an exit
 * handler that is registered only once.
 */
#include "platform/audio/SystemSoundService.h"

#include "platform/audio/DiskAudioOutput.h"
#include "platform/audio/SDLAudioOutput.h"
#include "platform/core/ASCII.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace platform {

namespace {

// State behind shared(): configuration is what configureShared() or resetSharedForTesting()
// stored, service is the shared instance that is never freed on exit, and shutsDownAtExit keeps
// the exit handler registration to one.
struct SharedService {
    std::mutex mutex;
    std::optional<SystemSoundService::Configuration> configuration;
    SystemSoundService* service = nullptr;
    bool shutsDownAtExit = false;
};

SharedService& sharedService()
{
    // Never destroyed, like the service itself: the audio thread may still
    // be running when static destructors do.
    static SharedService* shared = new SharedService;
    return *shared;
}

// Takes the shared mutex, so it cannot run in the middle of shared() or a reset; it shuts the
// service down but does not free it.
void shutDownSharedAtExit()
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    if (shared.service)
        shared.service->shutDown();
}

// Called with the shared mutex held.
void adopt(SharedService& shared, std::unique_ptr<SystemSoundService> service)
{
    // Releasing the unique_ptr means nothing frees the shared instance except
    // resetSharedForTesting().
    shared.service = service.release();
    // A file must hold everything played up to the end, even if nobody
    // flushed it, and no audio thread may outlive the process's statics.
    if (!shared.shutsDownAtExit) {
        // The flag is set before registering, so std::atexit is called once however many services
        // are adopted over the process's life.
        shared.shutsDownAtExit = true;
        std::atexit(shutDownSharedAtExit);
    }
}

// Bounds on frames per period, checked both in parse() and in create(), because a Configuration
// can also be filled in by hand.
constexpr int kMinimumPeriod = 16;
constexpr int kMaximumPeriod = 8192;

}  // namespace

// An empty mode means device, and "disk:" with nothing after it is an unknown mode. The period
// must be a decimal integer from end to end: the end check rejects "256x", from_chars rejects "
// 256" and "+256", and "8" or "8193" fall outside the bounds. An empty period keeps the default of
// 256.
ErrorOr<SystemSoundService::Configuration> SystemSoundService::Configuration::parse(std::string_view mode, std::string_view period)
{
    Configuration configuration;
    constexpr std::string_view diskPrefix = "disk:";
    if (mode.empty() || mode == "device") {
        configuration.mode = Mode::Device;
    } else if (mode == "dummy") {
        configuration.mode = Mode::Dummy;
    } else if (mode.starts_with(diskPrefix) && mode.size() > diskPrefix.size()) {
        configuration.mode = Mode::Disk;
        configuration.diskPath = std::string(mode.substr(diskPrefix.size()));
    } else {
        return systemSoundError(kSystemSoundBadParameterError,
            "Unknown audio mode \"" + std::string(mode) + "\" (expected device, dummy or disk:PATH)");
    }
    if (!period.empty()) {
        int frames = 0;
        auto [end, error] = std::from_chars(period.data(), period.data() + period.size(), frames);
        if (error != std::errc() || end != period.data() + period.size() || frames < kMinimumPeriod || frames > kMaximumPeriod)
            return systemSoundError(kSystemSoundBadParameterError,
                "Bad audio period \"" + std::string(period) + "\" (expected 16 to 8192 frames)");
        configuration.periodFrames = frames;
    }
    return configuration;
}

// Unset variables become empty strings, which parse() reads as the defaults.
ErrorOr<SystemSoundService::Configuration> SystemSoundService::Configuration::fromEnvironment()
{
    const char* mode = std::getenv("TW_AUDIO");
    const char* period = std::getenv("TW_AUDIO_PERIOD");
    return parse(mode ? mode : "", period ? period : "");
}

ErrorOr<std::unique_ptr<SystemSoundService>> SystemSoundService::create(Configuration configuration)
{
    // Checked again because a Configuration built without parse() may hold any period.
    if (configuration.periodFrames < kMinimumPeriod || configuration.periodFrames > kMaximumPeriod)
        return systemSoundError(kSystemSoundBadParameterError, "Bad audio period");
    // Example: channels 0 becomes 1 in disk mode and 2 in device or dummy mode; a non-zero count
    // is kept as given.
    if (configuration.channels == 0)
        configuration.channels = configuration.mode == Mode::Disk ? 1 : 2;

    // Plain new is used because the constructor is private, which std::make_unique could not
    // reach.
    std::unique_ptr<SystemSoundService> service(new SystemSoundService(configuration));
    SystemSoundService* raw = service.get();
    // The output does not pull before start(), so the mixer can be made to
    // the format the output actually got.
    auto render = [raw](float* out, size_t frames) { raw->mixer_->render(out, frames); };
    AudioOutput::Format format {configuration.sampleRate, configuration.channels, configuration.periodFrames};

    if (configuration.mode == Mode::Disk) {
        auto disk = DiskAudioOutput::create(configuration.diskPath, format, std::move(render));
        if (disk.isError())
            return disk.error();
        service->output_ = std::move(disk.value());
    } else {
        auto driver = configuration.mode == Mode::Dummy ? SDLAudioOutput::Driver::Dummy : SDLAudioOutput::Driver::DeviceOrDummy;
        auto device = SDLAudioOutput::open(driver, format, std::move(render));
        if (device.isError())
            return device.error();
        service->output_ = std::move(device.value());
    }
    // Sized from the format the output reports, which may differ from the channel count that was
    // asked for.
    service->mixer_ = std::make_unique<Mixer>(service->output_->format().channels);
    // Must come last: the callback dereferences mixer_, and the mixer has to exist first.
    service->output_->start();
    return service;
}

SystemSoundService::SystemSoundService(Configuration configuration) : configuration_(std::move(configuration)) {}

SystemSoundService::~SystemSoundService()
{
    // Stop the output while the mixer it reads still exists.
    output_.reset();
}

// Falls back in order under the shared mutex. It takes the stored or environment configuration; a
// bad environment is logged and replaced by the defaults. If that service cannot be made, a
// dummy-mode default is tried, and if that fails too the process aborts, so a returned reference
// always points to a live service.
SystemSoundService& SystemSoundService::shared()
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    if (shared.service)
        return *shared.service;

    // A configuration from configureShared() is used as it stands, and the environment is then not
    // read at all.
    auto configuration = shared.configuration ? ErrorOr<Configuration>(*shared.configuration) : Configuration::fromEnvironment();
    if (configuration.isError()) {
        Log::write("audio: " + configuration.error().localizedDescription() + "; using the sound device");
        configuration = Configuration();
    }
    auto service = create(configuration.value());
    if (service.isError()) {
        Log::write("audio: " + service.error().localizedDescription() + "; using the dummy driver");
        Configuration dummy;
        dummy.mode = Mode::Dummy;
        service = create(dummy);
    }
    if (service.isError()) {
        Log::write("audio: " + service.error().localizedDescription());
        std::abort();
    }
    adopt(shared, std::move(service.value()));
    return *shared.service;
}

// Fails once the shared service exists, because the stored configuration is read only when
// shared() first creates it; earlier calls replace one another, and the last one wins.
ErrorOrVoid SystemSoundService::configureShared(Configuration configuration)
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    if (shared.service)
        return systemSoundError(kSystemSoundUnspecifiedError, "The sound service is already running");
    shared.configuration = std::move(configuration);
    return {};
}

// The configuration is stored even when create() fails, which leaves the shared pointer null, so
// the next shared() tries it again with its fallbacks.
ErrorOrVoid SystemSoundService::resetSharedForTesting(Configuration configuration)
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    // The old service goes first: it may be writing the very file the new one opens.
    delete shared.service;
    shared.service = nullptr;
    shared.configuration = configuration;
    auto service = create(std::move(configuration));
    if (service.isError())
        return service.error();
    adopt(shared, std::move(service.value()));
    return {};
}

// Called with mutex_ held. Zero is never handed out, and an id still in the map is skipped, so an
// id comes back only after dispose() of the earlier sound.
SystemSoundID SystemSoundService::nextFreeID()
{
    do {
        ++lastID_;
    } while (lastID_ == 0 || sounds_.contains(lastID_));
    return lastID_;
}

ErrorOr<SystemSoundID> SystemSoundService::createSound(const std::string& path)
{
    // Clips are loaded in the output's actual sample rate and channel count, the same channel
    // count the mixer was made with.
    SoundClip::Format format {output_->format().sampleRate, output_->format().channels};
    // Decoding happens outside the lock: plays from other threads go on.
    auto clip = SoundClip::load(path, format);
    if (clip.isError())
        return clip.error();
    std::lock_guard lock(mutex_);
    SystemSoundID id = nextFreeID();
    sounds_.emplace(id, std::move(clip.value()));
    return id;
}

ErrorOr<SystemSoundID> SystemSoundService::createSound(const URL& fileURL)
{
    // The scheme is compared without regard to case, so "FILE" passes; any host other than empty
    // or "localhost" is refused rather than read as part of the path.
    if (!ASCII::equalIgnoringCase(fileURL.scheme(), "file") || !(fileURL.host().empty() || fileURL.host() == "localhost"))
        return systemSoundError(kSystemSoundBadParameterError, "Not a local file URL: " + fileURL.absoluteString());
    // Unescaped as raw bytes; an unescape that fails or leaves an empty path is refused.
    auto path = URL::percentUnescape(fileURL.path(), URL::Decoding::Bytes);
    if (!path || path->empty())
        return systemSoundError(kSystemSoundBadParameterError, "Bad file URL: " + fileURL.absoluteString());
    return createSound(*path);
}

ErrorOrVoid SystemSoundService::play(SystemSoundID id)
{
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(id);
    if (it == sounds_.end())
        return systemSoundError(kSystemSoundUnknownSoundError, "No sound with id " + std::to_string(id));
    // An output with no present frame gets the mixer's as-soon-as-possible start instead.
    auto frame = output_->frameForNow();
    uint64_t start = frame.value_or(Mixer::kAsSoonAsPossible);
    // Keeps the latest end seen. Example: at frame 1000, a 500-frame clip raises it to at least
    // 1500. Without a present frame, the mixer's rendered-frame count is taken as now.
    soundingUntilFrame_ = std::max(soundingUntilFrame_, frame.value_or(mixer_->framesRendered()) + it->second->frameCount());
    // A false from enqueue is reported below as too many sounds waiting to start.
    if (mixer_->enqueue(it->second, start))
        return {};
    // A file output is behind only because nobody flushed it: catching up
    // empties the queue. A device is that far behind only if it has stalled.
    if (frame) {
        // Only an output that has a present frame is flushed and retried, and the retry keeps the
        // same start frame.
        output_->flush();
        if (mixer_->enqueue(it->second, start))
            return {};
    }
    return systemSoundError(kSystemSoundBusyError, "Too many sounds waiting to start");
}

ErrorOrVoid SystemSoundService::dispose(SystemSoundID id)
{
    std::lock_guard lock(mutex_);
    // A voice still playing keeps its clip until it ends.
    if (sounds_.erase(id) == 0)
        return systemSoundError(kSystemSoundUnknownSoundError, "No sound with id " + std::to_string(id));
    // The map lets go of its clip first, then finished voices are collected under the same lock.
    mixer_->collectFinished();
    return {};
}

void SystemSoundService::flush()
{
    std::lock_guard lock(mutex_);
    output_->flush();
    mixer_->collectFinished();
}

// Flushing before stop() lets a disk output write everything up to now while its thread still
// runs; output_ stays allocated, so later calls still reach it.
void SystemSoundService::shutDown()
{
    std::lock_guard lock(mutex_);
    output_->flush();
    output_->stop();
    mixer_->collectFinished();
}

// Compares the present frame with the latest end recorded by play(), using the mixer's rendered
// count when the output has no present. Example: 1200 against 1500 is true, and 1500 against 1500
// is false.
bool SystemSoundService::isPlaying() const
{
    std::lock_guard lock(mutex_);
    return output_->frameForNow().value_or(mixer_->framesRendered()) < soundingUntilFrame_;
}

bool SystemSoundService::hasSound(SystemSoundID id) const
{
    std::lock_guard lock(mutex_);
    return sounds_.contains(id);
}

size_t SystemSoundService::soundCount() const
{
    std::lock_guard lock(mutex_);
    return sounds_.size();
}

}  // namespace platform
