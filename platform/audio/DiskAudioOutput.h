#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/core/ErrorOr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace platform {

class Clock;

// Writes what is played to a WAV file (32-bit float, so samples come back
// bit for bit) instead of a device. Frame n of the file is the audio of the
// moment `origin + n / sampleRate` on the shared clock, origin being the
// clock's time when the output opened: rendering is lazy, catching up to the
// clock whenever flush() is called, so a test on a manual clock knows exactly
// which frame a sound played at time t lands on. When another clock is
// installed, the file goes on from the frames already written, from the first
// play or flush that sees the new clock, instead of jumping by the difference
// between the two clocks' times.
//
// Not thread-safe: its owner serializes flush() and renderFrames().
class DiskAudioOutput final : public AudioOutput {
public:
    static ErrorOr<std::unique_ptr<DiskAudioOutput>> create(const std::string& path, Format, RenderCallback);
    ~DiskAudioOutput() override;

    const Format& format() const override { return format_; }
    void start() override {}
    std::optional<uint64_t> frameForNow() const override;
    void flush() override;
    std::string description() const override;

    // Test hook: renders `frames` more frames, whatever the clock says.
    void renderFrames(uint64_t frames);
    uint64_t framesWritten() const { return framesWritten_; }
    const std::string& path() const { return path_; }

private:
    DiskAudioOutput(SNDFILE*, std::string path, Format, RenderCallback);

    SNDFILE* file_;
    std::string path_;
    Format format_;
    RenderCallback render_;
    // Re-anchored by frameForNow() when the shared clock is replaced.
    mutable const Clock* clock_;
    mutable double origin_;
    uint64_t framesWritten_ = 0;
    std::vector<float> buffer_;
};

}  // namespace platform
