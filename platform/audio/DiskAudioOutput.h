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
// Silence after the last sound goes into the file for at most
// maximumTrailingSilence seconds; the rest is held back and written only if
// a sound follows, so a long quiet stretch at the end of a run costs nothing
// while a gap between sounds keeps its length. The header is rewritten at
// every flush that wrote something, so the file is valid to readers from one
// flush to the next.
//
// Not thread-safe: its owner serializes flush() and renderFrames().
class DiskAudioOutput final : public AudioOutput {
public:
    static constexpr double maximumTrailingSilence = 10.0;

    static ErrorOr<std::unique_ptr<DiskAudioOutput>> create(const std::string& path, Format, RenderCallback);
    ~DiskAudioOutput() override;

    const Format& format() const override { return format_; }
    void start() override {}
    std::optional<uint64_t> frameForNow() const override;
    void flush() override;
    std::string description() const override;

    // Test hook: renders `frames` more frames, whatever the clock says.
    void renderFrames(uint64_t frames);
    // Frames rendered so far, the silence held back included.
    uint64_t framesWritten() const { return framesWritten_; }
    // Frames in the file: those rendered but the silence held back.
    uint64_t framesInFile() const { return framesWritten_ - heldSilence_; }
    const std::string& path() const { return path_; }

private:
    DiskAudioOutput(SNDFILE*, std::string path, Format, RenderCallback);
    void writeSilence(uint64_t frames);

    SNDFILE* file_;
    std::string path_;
    Format format_;
    RenderCallback render_;
    // Re-anchored by frameForNow() when the shared clock is replaced.
    mutable const Clock* clock_;
    mutable double origin_;
    uint64_t framesWritten_ = 0;
    // The silence since the last sound, and the part of it not in the file.
    uint64_t silentRun_ = 0;
    uint64_t heldSilence_ = 0;
    bool unsynced_ = false;
    std::vector<float> buffer_;
};

}  // namespace platform
