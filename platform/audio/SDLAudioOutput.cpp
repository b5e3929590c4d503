#include "platform/audio/SDLAudioOutput.h"

#include "platform/audio/SystemSoundError.h"
#include "platform/core/Log.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>


namespace platform {

namespace {

// ALSA prints a paragraph to standard error for every device it fails to
// open; SDL's own error string, which we log once, says the same in a line.
void ignoreALSAError(const char*, int, const char*, int, const char*, ...) {}

// Opens the default device of whatever driver the audio subsystem started
// with. Leaves the subsystem shut down when it fails.
SDL_AudioDeviceID openDevice(const AudioOutput::Format& requested, SDL_AudioSpec& obtained, void* userData,
    SDL_AudioCallback callback, std::string& failure)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = SDL_GetError();
        return 0;
    }
    SDL_AudioSpec wanted {};
    wanted.freq = requested.sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(requested.channels);
    wanted.samples = Uint16(requested.periodFrames);
    wanted.callback = callback;
    wanted.userdata = userData;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        failure = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return device;
}

}  // namespace

ErrorOr<std::unique_ptr<SDLAudioOutput>> SDLAudioOutput::open(Driver driver, Format requested, RenderCallback render)
{
    if (requested.sampleRate <= 0 || requested.channels <= 0 || requested.channels > 8 || requested.periodFrames <= 0
        || requested.periodFrames > 32768)
        return systemSoundError(kSystemSoundBadParameterError, "Bad audio output format");

    // The output is heap-allocated before the device opens because the
    // device's callback needs its final address.
    std::unique_ptr<SDLAudioOutput> output(new SDLAudioOutput(0, requested, std::move(render), {}));
    SDL_AudioSpec obtained {};
    std::string failure;
    SDL_AudioDeviceID device = 0;
    snd_lib_error_set_handler(&ignoreALSAError);
    if (driver == Driver::DeviceOrDummy) {
        device = openDevice(requested, obtained, output.get(), &SDLAudioOutput::audioCallback, failure);
        if (!device)
            Log::write("audio: no sound device (" + failure + "); using the dummy driver");
    }
    if (!device) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        device = openDevice(requested, obtained, output.get(), &SDLAudioOutput::audioCallback, failure);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!device)
            return systemSoundError(kSystemSoundUnspecifiedError, "Cannot open SDL's dummy audio driver: " + failure);
    }
    output->device_ = device;
    output->format_ = {obtained.freq, obtained.channels, obtained.samples};
    const char* name = SDL_GetCurrentAudioDriver();
    output->description_ = std::string("SDL ") + (name ? name : "audio") + " driver, " + std::to_string(obtained.freq)
        + " Hz, " + std::to_string(obtained.channels) + " channels, " + std::to_string(obtained.samples) + "-frame period";
    return output;
}

SDLAudioOutput::SDLAudioOutput(uint32_t device, Format format, RenderCallback render, std::string description)
    : device_(device), format_(format), render_(std::move(render)), description_(std::move(description))
{
}

SDLAudioOutput::~SDLAudioOutput() { stop(); }

void SDLAudioOutput::start()
{
    if (device_)
        SDL_PauseAudioDevice(device_, 0);
}

void SDLAudioOutput::stop()
{
    if (!device_)
        return;
    // Waits for a running callback to return.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

void SDLAudioOutput::audioCallback(void* userData, uint8_t* stream, int length)
{
    auto* self = static_cast<SDLAudioOutput*>(userData);
    size_t frames = size_t(length) / (sizeof(float) * size_t(self->format_.channels));
    self->render_(reinterpret_cast<float*>(stream), frames);
}

}  // namespace platform
