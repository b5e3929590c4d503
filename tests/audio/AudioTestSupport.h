#pragma once

// Fixtures for the audio tests: a scratch directory, and sound files written
// and read back with libsndfile directly (not through the code under test).

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-audio-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Sound {
    std::vector<float> samples;  // interleaved
    int sampleRate = 0;
    int channels = 0;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    float at(size_t frame, int channel = 0) const { return samples[frame * size_t(channels) + size_t(channel)]; }
};

inline bool writeSound(const std::string& path, const Sound& sound, int format)
{
    SF_INFO info {};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_count_t written = sf_writef_float(file, sound.samples.data(), sf_count_t(sound.frames()));
    sf_close(file);
    return written == sf_count_t(sound.frames());
}

inline Sound readSound(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Sound sound {std::vector<float>(size_t(info.frames) * size_t(info.channels)), info.samplerate, info.channels};
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

inline std::string resource(const std::string& fileName)
{
    return std::string(TW_SOURCE_DIR) + "/app/resources/" + fileName;
}

// A deterministic test tone: a ramp that never repeats a value, so a sample
// found at the wrong frame cannot pass for the right one.
inline Sound ramp(size_t frames, int sampleRate, int channels, float peak = 0.5f)
{
    Sound sound {std::vector<float>(frames * size_t(channels)), sampleRate, channels};
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            sound.samples[f * size_t(channels) + size_t(c)] = peak * float(f + 1) / float(frames) * (c % 2 ? -1.0f : 1.0f);
    return sound;
}

}  // namespace audiotest
