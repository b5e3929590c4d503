#pragma once

#include "platform/core/ErrorOr.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A short sound decoded once into the output's own format (interleaved
// 32-bit float at the output's rate and channel count), so that playing it is
// nothing but reading memory. Immutable after creation: the audio thread reads
// it while the main thread may be creating others.
class SoundClip {
public:
    struct Format {
        int sampleRate = 44100;
        int channels = 2;
        bool operator==(const Format&) const = default;
    };

    // Sounds longer than this are refused: the service is for short sounds,
    // and the whole clip lives in memory.
    static constexpr double kMaximumDuration = 30.0;

    // Decodes a WAV or AIFF file and converts it to `format`. Errors carry the
    // short-sound service's status codes.
    static ErrorOr<std::shared_ptr<const SoundClip>> load(const std::string& path, Format format);
    // A clip from samples already in `format`, interleaved.
    static std::shared_ptr<const SoundClip> fromSamples(std::vector<float> interleaved, Format format);

    // Converts interleaved samples between channel counts (mono is spread to
    // every channel, anything else is averaged down) and rates (four-point
    // cubic interpolation, so a 2:1 upsample keeps every source sample exactly).
    static std::vector<float> convert(const std::vector<float>& interleaved, Format from, Format to);

    const float* samples() const { return samples_.data(); }
    size_t frameCount() const { return frameCount_; }
    const Format& format() const { return format_; }
    double duration() const { return double(frameCount_) / format_.sampleRate; }

private:
    SoundClip(std::vector<float> samples, Format format);

    std::vector<float> samples_;
    Format format_;
    size_t frameCount_;
};

}  // namespace platform
