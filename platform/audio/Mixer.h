#pragma once

#include "platform/audio/SoundClip.h"
#include "platform/audio/SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Sums any number of playing clips into the output buffer on the audio thread.
//
// Two sides, each used by one thread at a time: the control side hands new
// voices over through a lock-free queue, and the render side (the audio
// callback) mixes. The render side never allocates, locks, does I/O or drops
// the last reference to a clip: a finished clip goes back to the control side
// through a second queue and is released there by collectFinished().
class Mixer {
public:
    // Start a voice at the beginning of the next rendered block.
    static constexpr uint64_t kAsSoonAsPossible = UINT64_MAX;
    // Below this level the sum passes through untouched; above it, it bends
    // smoothly towards full scale instead of clipping.
    static constexpr float kLimiterKnee = 0.8f;

    explicit Mixer(int channels, size_t voiceCapacity = 128, size_t queueCapacity = 256);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int channels() const { return channels_; }
    size_t voiceCapacity() const { return voices_.size(); }

    // Control side. Queues `clip` to start at absolute output frame
    // `startFrame` (or at once, if that frame has already been rendered).
    // Returns false when the queue is full or the clip has the wrong channel
    // count. When every voice is busy the oldest one is cut off.
    bool enqueue(std::shared_ptr<const SoundClip> clip, uint64_t startFrame = kAsSoonAsPossible);
    // Control side. Releases the clips of voices that have finished.
    void collectFinished();

    // Render side. Overwrites `frames` interleaved frames of `out`.
    void render(float* out, size_t frames);

    // The clipping-safe transfer curve applied to the sum: odd, monotonic,
    // identity up to the knee, never beyond ±1. NaN becomes silence.
    static float limit(float sample);

    // Readable from any thread.
    uint64_t framesRendered() const { return framesRenderedShared_.load(std::memory_order_acquire); }
    size_t activeVoiceCount() const { return activeVoices_.load(std::memory_order_acquire); }
    uint64_t voicesStarted() const { return voicesStarted_.load(std::memory_order_acquire); }
    // Steady-clock time, in nanoseconds, at which the last block that started
    // a voice was complete: the moment its first samples entered the buffer.
    int64_t lastVoiceStartNanoseconds() const { return lastStartNanoseconds_.load(std::memory_order_acquire); }

private:
    struct Command {
        std::shared_ptr<const SoundClip> clip;
        uint64_t startFrame = 0;
    };
    struct Voice {
        std::shared_ptr<const SoundClip> clip;
        size_t position = 0;
        uint64_t startFrame = 0;
        uint64_t order = 0;
        bool retiring = false;
        bool active() const { return clip && !retiring; }
    };

    Voice* voiceForNewCommand();
    bool retire(Voice&);

    const int channels_;
    std::vector<Voice> voices_;
    SpscQueue<Command> commands_;
    SpscQueue<std::shared_ptr<const SoundClip>> finished_;
    Command pending_;

    // Render side only.
    uint64_t framesRendered_ = 0;
    uint64_t nextOrder_ = 0;

    std::atomic<uint64_t> framesRenderedShared_{0};
    std::atomic<size_t> activeVoices_{0};
    std::atomic<uint64_t> voicesStarted_{0};
    std::atomic<int64_t> lastStartNanoseconds_{0};
};

}  // namespace platform
