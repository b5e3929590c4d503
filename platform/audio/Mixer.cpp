/*
 * Implements the mixer's two sides. On the control thread, enqueue() first releases clips the
 * render side handed back, then pushes a Command. render() retries voices whose hand-back failed
 * and moves due commands onto free or oldest voices. It then sums every active voice into the
 * zeroed block, passes the sum through limit(), and publishes counters through atomics. pending_
 * keeps a popped command across blocks until it is due and a voice is free, so commands are placed
 * in queue order.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

Mixer::Mixer(int channels, size_t voiceCapacity, size_t queueCapacity)
    : channels_(channels)
    , voices_(std::max<size_t>(voiceCapacity, 1))
    , commands_(queueCapacity)
    // Room for every voice plus every queued command: with collectFinished()
    // run before each enqueue, the render side can always hand a clip back.
    , finished_(voices_.size() + commands_.capacity())
{
}

bool Mixer::enqueue(std::shared_ptr<const SoundClip> clip, uint64_t startFrame)
{
    collectFinished();
    if (!clip || clip->format().channels != channels_)
        return false;
    Command command {std::move(clip), startFrame};
    return commands_.push(std::move(command));
}

void Mixer::collectFinished()
{
    std::shared_ptr<const SoundClip> clip;
    while (finished_.pop(clip))
        clip.reset();
}

float Mixer::limit(float sample)
{
    if (std::isnan(sample))
        return 0;
    float magnitude = std::fabs(sample);
    if (magnitude <= kLimiterKnee)
        return sample;
    constexpr float headroom = 1.0f - kLimiterKnee;
    // For a sample of 1.0: (1.0 − 0.8) / 0.2 = 1, tanh(1) ≈ 0.762, times 0.2 is 0.152, so the
    // output is 0.952.
    float bent = kLimiterKnee + headroom * std::tanh((magnitude - kLimiterKnee) / headroom);
    return std::copysign(bent, sample);
}

bool Mixer::retire(Voice& voice)
{
    // The clip moves into the queue, so no reference count changes here.
    voice.retiring = !finished_.push(std::move(voice.clip));
    if (!voice.retiring)
        voice.clip = nullptr;
    return !voice.retiring;
}

Mixer::Voice* Mixer::voiceForNewCommand()
{
    Voice* oldest = nullptr;
    for (Voice& voice : voices_) {
        if (!voice.clip)
            return &voice;
        // Retiring voices are never chosen, since their clip cannot be handed back yet.
        if (voice.active() && (!oldest || voice.order < oldest->order))
            oldest = &voice;
    }
    // If the oldest voice's clip cannot be handed back, no voice is returned and the command stays
    // pending.
    if (oldest && retire(*oldest))
        return oldest;
    return nullptr;
}

void Mixer::render(float* out, size_t frames)
{
    const uint64_t blockStart = framesRendered_;
    const uint64_t blockEnd = blockStart + frames;
    const size_t channels = size_t(channels_);

    for (Voice& voice : voices_) {
        if (voice.retiring)
            retire(voice);
    }
    while (pending_.clip || commands_.pop(pending_)) {
        // Commands come in start order; one due in a later block waits there,
        // so it cannot take a voice from one that plays sooner.
        if (pending_.startFrame != kAsSoonAsPossible && pending_.startFrame >= blockEnd)
            break;
        Voice* voice = voiceForNewCommand();
        if (!voice)
            break;  // Keep it pending: a clip is never dropped on this thread.
        voice->clip = std::move(pending_.clip);
        voice->position = 0;
        // A start frame that has already been rendered becomes blockStart, so the clip plays at
        // once.
        voice->startFrame = std::max(pending_.startFrame == kAsSoonAsPossible ? blockStart : pending_.startFrame, blockStart);
        voice->order = nextOrder_++;
    }

    std::fill_n(out, frames * channels, 0.0f);
    uint64_t started = 0;
    size_t active = 0;
    for (Voice& voice : voices_) {
        if (!voice.active() || voice.startFrame >= blockEnd)
            continue;
        // With blockStart 1000, startFrame 1100 and 256 frames, offset is 100 and at most 156
        // frames are mixed.
        size_t offset = size_t(voice.startFrame > blockStart ? voice.startFrame - blockStart : 0);
        const SoundClip& clip = *voice.clip;
        size_t count = std::min(frames - offset, clip.frameCount() - voice.position);
        // Position 0 means this is the first block the voice contributes to.
        if (voice.position == 0)
            ++started;
        const float* source = clip.samples() + voice.position * channels;
        float* destination = out + offset * channels;
        for (size_t i = 0; i < count * channels; ++i)
            destination[i] += source[i];
        voice.position += count;
        if (voice.position == clip.frameCount())
            retire(voice);
        else
            ++active;
    }
    for (size_t i = 0; i < frames * channels; ++i)
        out[i] = limit(out[i]);

    framesRendered_ = blockEnd;
    framesRenderedShared_.store(blockEnd, std::memory_order_release);
    activeVoices_.store(active, std::memory_order_release);
    if (started) {
        // Taken after the block is mixed, so it marks when the first samples were ready.
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        lastStartNanoseconds_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_release);
        voicesStarted_.fetch_add(started, std::memory_order_acq_rel);
    }
}

}  // namespace platform
