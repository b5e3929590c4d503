// Tap-to-sound latency at the service level: from the play call to the end of
// the audio callback that put the clip's first samples into the device's
// buffer, through SDL's dummy driver with a 256-frame period. Presses land at
// random phases of the period, as taps do. The target is a median of at most
// one period plus 1 ms.

#include "platform/audio/SystemSoundService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace platform;

namespace {

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_TapToSoundLatency(benchmark::State& state)
{
    SystemSoundService::Configuration configuration;
    configuration.mode = SystemSoundService::Mode::Dummy;
    configuration.periodFrames = int(state.range(0));
    auto service = SystemSoundService::create(configuration);
    if (service.isError()) {
        state.SkipWithError(service.error().description().c_str());
        return;
    }
    auto id = (*service)->createSound(std::string(TW_SOURCE_DIR) + "/app/resources/yeah.wav");
    if (id.isError()) {
        state.SkipWithError(id.error().description().c_str());
        return;
    }
    const Mixer& mixer = (*service)->mixer();
    const auto& format = (*service)->output().format();
    const double periodMs = 1000.0 * format.periodFrames / format.sampleRate;

    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> phase(0, int64_t(periodMs * 1e6));
    std::vector<double> latencies;
    for (auto _ : state) {
        // Spin to a random point of the period: a tap does not wait for the
        // audio thread to have just run.
        for (int64_t until = steadyNanoseconds() + phase(random); steadyNanoseconds() < until;)
            std::this_thread::yield();
        uint64_t started = mixer.voicesStarted();
        int64_t pressed = steadyNanoseconds();
        if ((*service)->play(id.value()).isError()) {
            state.SkipWithError("play failed");
            return;
        }
        while (mixer.voicesStarted() == started)
            std::this_thread::yield();
        double latency = double(mixer.lastVoiceStartNanoseconds() - pressed) / 1e6;
        latencies.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) { return latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))]; };
    state.counters["median_ms"] = percentile(0.5);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["max_ms"] = latencies.back();
    state.counters["period_ms"] = periodMs;
    state.counters["target_ms"] = periodMs + 1.0;
    state.SetLabel((*service)->output().description());
}

}  // namespace

BENCHMARK(BM_TapToSoundLatency)->Arg(256)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
