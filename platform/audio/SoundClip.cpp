/*
 * Decodes a WAV or AIFF file with libsndfile and converts it to the requested rate and channel
 * count before wrapping it in an immutable, shared SoundClip. load() checks the path with stat()
 * and opens it through the SoundFile guard, so every early return closes the handle. It rejects
 * other containers and sounds over kMaximumDuration, reads every frame as float, and passes the
 * samples to convert(). convert() chains convertChannels() and convertRate() in whichever order
 * leaves fewer channels to resample.
 */
#include "platform/audio/SoundClip.h"

#include "platform/audio/SystemSoundError.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

class SoundFile {
public:
    explicit SoundFile(SNDFILE* file) : file_(file) {}
    ~SoundFile()
    {
        if (file_)
            sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }

private:
    SNDFILE* file_;
};

bool isAcceptedContainer(int format)
{
    // Only the container bits are checked; the sample encoding is left to libsndfile.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
        return true;
    default:
        return false;
    }
}

std::vector<float> convertChannels(const std::vector<float>& in, int from, int to)
{
    if (from == to)
        return in;
    size_t frames = in.size() / size_t(from);
    std::vector<float> out(frames * size_t(to));
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = &in[f * size_t(from)];
        // One source channel is copied to every output channel; more are averaged and the average
        // is copied, so 2 to 1 gives (L+R)/2 and 2 to 4 puts that average in all four.
        float value = frame[0];
        if (from > 1) {
            float sum = 0;
            for (int c = 0; c < from; ++c)
                sum += frame[c];
            value = sum / float(from);
        }
        std::fill_n(&out[f * size_t(to)], to, value);
    }
    return out;
}

// Catmull-Rom through the four samples around the point; passes through the
// samples themselves, so integer positions copy the source exactly.
float interpolate(float y0, float y1, float y2, float y3, float t)
{
    float c1 = 0.5f * (y2 - y0);
    float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}

std::vector<float> convertRate(const std::vector<float>& in, int channels, int from, int to)
{
    if (from == to)
        return in;
    size_t inFrames = in.size() / size_t(channels);
    if (inFrames == 0)
        return {};
    // Exact integer positions: no drift over the clip.
    size_t outFrames = size_t((uint64_t(inFrames) * uint64_t(to) + uint64_t(from) - 1) / uint64_t(from));
    std::vector<float> out(outFrames * size_t(channels));
    auto at = [&](int64_t frame, int channel) {
        // Edge taps repeat the first or last frame instead of reading outside the buffer.
        frame = std::clamp<int64_t>(frame, 0, int64_t(inFrames) - 1);
        return in[size_t(frame) * size_t(channels) + size_t(channel)];
    };
    for (size_t i = 0; i < outFrames; ++i) {
        // For 22050 to 44100 Hz, output frame 3 gives scaled 66150, index 1 and t 0.5; frame 2
        // gives index 1 and t 0, an exact copy.
        uint64_t scaled = uint64_t(i) * uint64_t(from);
        auto index = int64_t(scaled / uint64_t(to));
        float t = float(scaled % uint64_t(to)) / float(to);
        for (int c = 0; c < channels; ++c) {
            float* o = &out[i * size_t(channels) + size_t(c)];
            *o = t == 0 ? at(index, c)
                        : interpolate(at(index - 1, c), at(index, c), at(index + 1, c), at(index + 2, c), t);
        }
    }
    return out;
}

}  // namespace

SoundClip::SoundClip(std::vector<float> samples, Format format)
    : samples_(std::move(samples)), format_(format), frameCount_(samples_.size() / size_t(format.channels))
{
}

std::shared_ptr<const SoundClip> SoundClip::fromSamples(std::vector<float> interleaved, Format format)
{
    // The constructor is private, so std::make_shared cannot call it.
    return std::shared_ptr<const SoundClip>(new SoundClip(std::move(interleaved), format));
}

std::vector<float> SoundClip::convert(const std::vector<float>& interleaved, Format from, Format to)
{
    // Fewer channels first, so resampling does the least work.
    if (to.channels < from.channels) {
        auto mixed = convertChannels(interleaved, from.channels, to.channels);
        return convertRate(mixed, to.channels, from.sampleRate, to.sampleRate);
    }
    auto resampled = convertRate(interleaved, from.channels, from.sampleRate, to.sampleRate);
    // The resampled data still has the source channel count.
    return convertChannels(resampled, from.channels, to.channels);
}

ErrorOr<std::shared_ptr<const SoundClip>> SoundClip::load(const std::string& path, Format format)
{
    if (path.empty())
        return systemSoundError(kSystemSoundBadParameterError, "No sound file given");
    if (format.sampleRate <= 0 || format.channels <= 0)
        return systemSoundError(kSystemSoundBadParameterError, "Bad output format");

    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // Missing paths map to not-found; any other stat failure carries the system's error text.
        if (errno == ENOENT || errno == ENOTDIR)
            return systemSoundError(kSystemSoundFileNotFoundError, "No sound file at " + path);
        return systemSoundError(kSystemSoundUnspecifiedError, path + ": " + std::strerror(errno));
    }
    // Directories and other non-regular files are refused before libsndfile sees them.
    if (!S_ISREG(status.st_mode))
        return systemSoundError(kSystemSoundFileNotFoundError, path + " is not a file");

    SF_INFO info {};
    SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file.get()) {
        int code = sf_error(nullptr);
        // A system-level open failure is reported as unspecified; every other open failure is
        // reported as an unsupported format.
        if (code == SF_ERR_SYSTEM)
            return systemSoundError(kSystemSoundUnspecifiedError, path + ": " + sf_strerror(nullptr));
        return systemSoundError(kSystemSoundUnsupportedFormatError, path + " is not a WAV or AIFF sound: " + sf_strerror(nullptr));
    }
    if (!isAcceptedContainer(info.format) || info.channels <= 0 || info.samplerate <= 0)
        return systemSoundError(kSystemSoundUnsupportedFormatError, path + " is not a WAV or AIFF sound");
    // At 44100 Hz, up to 1323000 frames are accepted.
    if (double(info.frames) > kMaximumDuration * info.samplerate)
        return systemSoundError(kSystemSoundTooLongError, path + " is longer than 30 seconds");

    std::vector<float> decoded(size_t(info.frames) * size_t(info.channels));
    sf_count_t read = sf_readf_float(file.get(), decoded.data(), info.frames);
    // A short read counts as an error only when libsndfile records one.
    if (read < 0 || (read < info.frames && sf_error(file.get()) != SF_ERR_NO_ERROR))
        return systemSoundError(kSystemSoundUnsupportedFormatError, path + ": " + sf_strerror(file.get()));
    // A truncated file plays what it holds.
    decoded.resize(size_t(read) * size_t(info.channels));

    Format source {info.samplerate, info.channels};
    return fromSamples(convert(decoded, source, format), format);
}

}  // namespace platform
