#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/core/ErrorOr.h"

#include <cstdint>
#include <memory>

namespace platform {

// Audio through SDL2: the system's sound device, or SDL's dummy driver, which
// consumes periods in real time without a device (CI, servers). The render
// callback runs on SDL's audio thread.
class SDLAudioOutput final : public AudioOutput {
public:
    enum class Driver { DeviceOrDummy, Dummy };

    static ErrorOr<std::unique_ptr<SDLAudioOutput>> open(Driver, Format requested, RenderCallback);
    ~SDLAudioOutput() override;

    const Format& format() const override { return format_; }
    void start() override;
    // Closes the device, which joins SDL's audio thread.
    void stop() override;
    std::string description() const override { return description_; }

private:
    SDLAudioOutput(uint32_t device, Format, RenderCallback, std::string description);
    static void audioCallback(void* userData, uint8_t* stream, int length);

    uint32_t device_;
    Format format_;
    RenderCallback render_;
    std::string description_;
};

}  // namespace platform
