#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Where mixed audio goes: a sound device, or a file written in step with the
// shared clock. An output pulls interleaved float frames from its render
// callback, on whatever thread drives it.
class AudioOutput {
public:
    struct Format {
        int sampleRate = 44100;
        int channels = 2;
        int periodFrames = 256;
    };
    using RenderCallback = std::function<void(float* interleaved, size_t frames)>;

    virtual ~AudioOutput() = default;

    // The format actually in use, which may differ from the one asked for.
    virtual const Format& format() const = 0;
    // Starts pulling from the render callback.
    virtual void start() = 0;
    // Stops pulling: once it returns, the render callback is not running
    // and is not called again by the thread that drives the output. Safe to
    // call more than once.
    virtual void stop() {}
    // For outputs that follow the shared clock: the absolute output frame
    // that corresponds to the clock's present. A device answers nullopt: what
    // starts now starts in its next period.
    virtual std::optional<uint64_t> frameForNow() const { return std::nullopt; }
    // Puts everything up to the present onto the output. Devices do this by
    // themselves.
    virtual void flush() {}
    // For logs and the user: which driver or file.
    virtual std::string description() const = 0;
};

}  // namespace platform
