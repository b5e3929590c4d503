/*
 * Records rendered audio into a 32-bit float WAV file through libsndfile, rendering lazily against
 * the shared clock. create() checks the format and opens the file. flush() asks frameForNow() how
 * many frames the clock calls for and renders the gap through renderFrames(), then rewrites the
 * header. renderFrames() runs the callback one period at a time and holds back all-silent periods.
 * writeSilence() puts held-back zeros into the file and lowers heldSilence_ by the amount it
 * writes. The destructor flushes once more before closing, so the file ends at the clock's current
 * time.
 */
#include "platform/audio/DiskAudioOutput.h"

#include "platform/audio/SystemSoundError.h"
#include "platform/core/Clock.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace platform {

ErrorOr<std::unique_ptr<DiskAudioOutput>> DiskAudioOutput::create(const std::string& path, Format format, RenderCallback render)
{
    // Each field must be positive: periodFrames sizes the render buffer and the zero chunks, and
    // sampleRate divides framesWritten_ in frameForNow().
    if (path.empty() || format.sampleRate <= 0 || format.channels <= 0 || format.periodFrames <= 0)
        return systemSoundError(kSystemSoundBadParameterError, "Bad disk audio output");
    SF_INFO info {};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return systemSoundError(kSystemSoundUnspecifiedError, "Cannot write audio to " + path + ": " + sf_strerror(nullptr));
    return std::unique_ptr<DiskAudioOutput>(new DiskAudioOutput(file, path, format, std::move(render)));
}

DiskAudioOutput::DiskAudioOutput(SNDFILE* file, std::string path, Format format, RenderCallback render)
    : file_(file)
    , path_(std::move(path))
    , format_(format)
    , render_(std::move(render))
    , clock_(&Clock::shared())
    , origin_(clock_->now())
    , buffer_(size_t(format.periodFrames) * size_t(format.channels))
{
}

DiskAudioOutput::~DiskAudioOutput()
{
    flush();
    sf_close(file_);
}

std::optional<uint64_t> DiskAudioOutput::frameForNow() const
{
    const Clock& clock = Clock::shared();
    if (&clock != clock_) {
        // Only the address of the old clock is compared: it may be gone.
        clock_ = &clock;
        // Backdates the origin so the new clock's now maps to the frames already rendered: with
        // 48000 frames at 48000 Hz, the origin is now minus 1 s.
        origin_ = clock.now() - double(framesWritten_) / format_.sampleRate;
    }
    // A clock reading earlier than the origin gives frame 0, never a negative count.
    double elapsed = std::max(0.0, clock.now() - origin_);
    return uint64_t(std::llround(elapsed * format_.sampleRate));
}

void DiskAudioOutput::renderFrames(uint64_t frames)
{
    const size_t channels = size_t(format_.channels);
    while (frames > 0) {
        size_t count = size_t(std::min<uint64_t>(frames, uint64_t(format_.periodFrames)));
        render_(buffer_.data(), count);
        framesWritten_ += count;
        frames -= count;
        const float* begin = buffer_.data();
        const float* end = begin + count * channels;
        // A period is held back only when every sample is zero; a period with any sound is written
        // whole, its own zeros included.
        if (std::all_of(begin, end, [](float sample) { return sample == 0.0f; })) {
            silentRun_ += count;
            heldSilence_ += count;
            continue;
        }
        // A sound follows the silence held back: it belongs in the file now.
        writeSilence(heldSilence_);
        sf_writef_float(file_, begin, sf_count_t(count));
        silentRun_ = 0;
        unsynced_ = true;
    }
    // Silence goes on into the file up to a limit; beyond it, only when a
    // sound follows.
    uint64_t limit = uint64_t(maximumTrailingSilence * format_.sampleRate);
    // inFile is the part of the current silent run already in the file. At 48000 Hz the limit is
    // 480000; a fresh 12 s silence leaves silentRun_ and heldSilence_ at 576000, so 480000 frames
    // are written and 96000 stay held.
    uint64_t inFile = silentRun_ - heldSilence_;
    if (inFile < limit)
        writeSilence(std::min(heldSilence_, limit - inFile));
}

void DiskAudioOutput::writeSilence(uint64_t frames)
{
    if (frames == 0)
        return;
    // One zero buffer of at most a period is reused for every chunk.
    std::vector<float> zeros(size_t(std::min<uint64_t>(frames, uint64_t(format_.periodFrames))) * size_t(format_.channels), 0.0f);
    for (uint64_t left = frames; left > 0;) {
        size_t run = size_t(std::min<uint64_t>(left, uint64_t(format_.periodFrames)));
        sf_writef_float(file_, zeros.data(), sf_count_t(run));
        left -= run;
    }
    heldSilence_ -= frames;
    unsynced_ = true;
}

void DiskAudioOutput::flush()
{
    // frameForNow() here always returns a value.
    uint64_t target = *frameForNow();
    if (target > framesWritten_)
        renderFrames(target - framesWritten_);
    // Nothing has been written since the last sync, so the header is left alone.
    if (!unsynced_)
        return;
    // Rewrites the header, so the file is valid to readers at every flush.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(file_);
    unsynced_ = false;
}

std::string DiskAudioOutput::description() const
{
    return "WAV file " + path_ + ", " + std::to_string(format_.sampleRate) + " Hz, " + std::to_string(format_.channels)
        + (format_.channels == 1 ? " channel" : " channels");
}

}  // namespace platform
