// Mixing cost: how much of one core it takes to mix one second of audio with
// N voices playing all through it. The target for 64 voices is under 5%.
// The "core_share" counter is CPU seconds per second of audio.

#include "platform/audio/Mixer.h"

#include <benchmark/benchmark.h>

#include <vector>

using platform::Mixer;
using platform::SoundClip;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr size_t kPeriod = 256;

// The board's 24 clips, each looped to exactly one second, so that every
// voice plays from the first frame of an iteration to its last.
const std::vector<std::shared_ptr<const SoundClip>>& speechClips()
{
    static const auto* clips = [] {
        auto* result = new std::vector<std::shared_ptr<const SoundClip>>;
        const char* names[] = {"yeah.wav", "skt.wav", "wat.wav", "fat.wav", "gorvik.aif", "quazz.wav", "tembley.wav",
            "hion.aif", "rocks.aif", "huh.wav", "shit.wav", "hrs.wav", "4.wav", "free.wav", "slap.aif", "getaway.wav",
            "time.aif", "ok.wav", "anthrax.wav", "wtf.wav", "i.wav", "snorp.wav", "drink.wav", "shitty.wav"};
        for (const char* name : names) {
            auto clip = SoundClip::load(std::string(TW_SOURCE_DIR) + "/app/resources/" + name, {kRate, kChannels});
            if (clip.isError())
                continue;
            std::vector<float> second(size_t(kRate) * kChannels);
            size_t length = (*clip)->frameCount() * kChannels;
            for (size_t i = 0; i < second.size(); ++i)
                second[i] = (*clip)->samples()[i % length];
            result->push_back(SoundClip::fromSamples(std::move(second), {kRate, kChannels}));
        }
        return result;
    }();
    return *clips;
}

void mixOneSecond(benchmark::State& state, const std::vector<std::shared_ptr<const SoundClip>>& clips)
{
    const auto voices = size_t(state.range(0));
    Mixer mixer(kChannels, 128, 256);
    std::vector<float> buffer(kPeriod * kChannels);
    for (auto _ : state) {
        for (size_t v = 0; v < voices; ++v)
            mixer.enqueue(clips[v % clips.size()]);
        for (size_t done = 0; done < size_t(kRate); done += kPeriod) {
            mixer.render(buffer.data(), std::min(kPeriod, size_t(kRate) - done));
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    mixer.collectFinished();
    state.counters["core_share"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["voices_started"] = double(mixer.voicesStarted());
}

void BM_MixSpeech(benchmark::State& state)
{
    if (speechClips().empty()) {
        state.SkipWithError("the clips in app/resources did not load");
        return;
    }
    mixOneSecond(state, speechClips());
}

// Every voice at half scale: the sum sits far above the limiter's knee on
// every sample, the worst case for the limiter.
void BM_MixLoud(benchmark::State& state)
{
    static const std::vector<std::shared_ptr<const SoundClip>> loud {
        SoundClip::fromSamples(std::vector<float>(size_t(kRate) * kChannels, 0.5f), {kRate, kChannels})};
    mixOneSecond(state, loud);
}

}  // namespace

BENCHMARK(BM_MixSpeech)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixLoud)->Arg(64)->Unit(benchmark::kMillisecond);
