// The inspector panel open over the screen, at 2×: a frame with nothing new
// (the compositor over cached drawings) and a frame after an event arrived
// (the panel rebuilds the table and the selected ad's details, then the
// frame). Target: every frame at most 2 ms; the counters give the median,
// the 90th percentile and the slowest frame in milliseconds, of wall time and
// of the thread's own CPU time (on a shared machine the wall time's slowest
// frames are mostly the time the process was not scheduled).

#include "ads/core/AdwickInspector.h"
#include "ads/inspector/AdwickInspectorHistory.h"
#include "ads/inspector/AdwickInspectorPanel.h"
#include "platform/ui/Compositor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace platform;
using Kind = AdwickInspectorEvent::Kind;

namespace {

// Twenty ads as the history holds them at most, each with a full answer.
void fillHistory()
{
    auto& inspector = AdwickInspector::shared();
    std::string body = R"({"text":"Fresh sounds every day","6":"url","jsonp_url":"http://clicks.adwick.test/click/01",)"
                       R"("204":"/static/iphone/ads/globe.png","18":"url","8":"demo"})";
    for (uint64_t ad = 1; ad <= AdwickInspectorHistory::keptAds; ++ad) {
        inspector.record(Kind::Request, ad,
                         {{"url", "http://ads.adwick.test/ad_source.php?s=c3f07e91d2b85a4"},
                          {"params", Value::dictionary({{"s", "c3f07e91d2b85a4"}, {"f", "jsonp"}, {"v", "06559962"},
                                                        {"ex", "1"}, {"client_sdk", "1"}, {"ad_type", "bar"}, {"l", "fr"}})}});
        inspector.record(Kind::Response, ad, {{"status", 200}, {"bytes", long(body.size())}, {"body", body}, {"form", "text"}, {"medium", 0}});
        inspector.record(Kind::State, ad, {{"from", 4}, {"state", 6}, {"name", "loaded"}});
        inspector.record(Kind::Drawn, ad, {{"state", 6}});
    }
}

double threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of each frame.
struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::chrono::steady_clock::time_point wallStart;
    double cpuStart = 0;

    void begin()
    {
        wallStart = std::chrono::steady_clock::now();
        cpuStart = threadMilliseconds();
    }
    void end()
    {
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
        cpu.push_back(threadMilliseconds() - cpuStart);
    }
};

void report(benchmark::State& state, Frames& frames)
{
    for (auto [values, prefix] : {std::pair {&frames.wall, ""}, std::pair {&frames.cpu, "cpu_"}}) {
        if (values->empty())
            return;
        std::sort(values->begin(), values->end());
        state.counters[std::string(prefix) + "median_ms"] = (*values)[values->size() / 2];
        state.counters[std::string(prefix) + "p90_ms"] = (*values)[values->size() * 9 / 10];
        state.counters[std::string(prefix) + "max_ms"] = values->back();
    }
}

// The panel open over 20 ads at 2x, its first frame already drawn.
struct OpenPanel {
    std::shared_ptr<AdwickInspectorHistory> history = AdwickInspectorHistory::create();
    std::shared_ptr<AdwickInspectorPanel> panel = AdwickInspectorPanel::create(history);
    Compositor compositor {2};

    OpenPanel()
    {
        fillHistory();
        panel->open();
        benchmark::DoNotOptimize(compositor.renderScreen());
    }
};

void BM_InspectorPanelFrame(benchmark::State& state)
{
    OpenPanel open;
    auto& compositor = open.compositor;
    Frames frames;
    for (auto _ : state) {
        frames.begin();
        auto frame = compositor.renderScreen();
        frames.end();
        benchmark::DoNotOptimize(frame);
    }
    report(state, frames);
}

void BM_InspectorPanelFrameAfterAnEvent(benchmark::State& state)
{
    OpenPanel open;
    auto& compositor = open.compositor;
    Frames frames;
    int pixel = 0;
    for (auto _ : state) {
        frames.begin();
        // The ad on show, selected, hears of a new pixel, up to its bound.
        AdwickInspector::shared().record(Kind::Pixel, AdwickInspectorHistory::keptAds,
                                         {{"kind", "impression"}, {"url", "http://clicks.adwick.test/pixel/cpm/" + std::to_string(++pixel)}});
        auto frame = compositor.renderScreen();
        frames.end();
        benchmark::DoNotOptimize(frame);
    }
    report(state, frames);
}

}  // namespace

BENCHMARK(BM_InspectorPanelFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InspectorPanelFrameAfterAnEvent)->Unit(benchmark::kMillisecond)->Iterations(150);
