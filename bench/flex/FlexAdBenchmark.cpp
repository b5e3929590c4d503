// The whole flex ad from markup and assets in hand (no network): the
// sandbox's largest flex ad, given five image assets, built into its
// container and composited once at 2x (target: median at most 10 ms); and
// one composited 2x frame of it while its animations run (at most 2 ms).
//
// Hostile shapes of markup, each built, put on the screen and composited
// twice, as the application shows an ad: sixty gradients of 4096 points a
// side, and 512 labels of a kilobyte at 144 points shrinking to fit with no
// minimum. Counters: the longest of the three steps on the main thread
// (longest_stall_ms, target at most 100 ms; build_ms and frame_ms are the
// longest build and the longest frame), how far the resident set rose
// above where it was before the ad (peak_above_start_mb, target at most
// 100 MB) and the ad's cached drawing at its most (drawing_mb).

#include "ads/flex/AdwickFlexAd.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ProcessMemory.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/DrawingBudget.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

using platform::Value;

namespace {

struct Fixture {
    Value markup;
    std::map<std::string, std::string> assets;
};

std::string read(const std::string& path)
{
    auto text = platform::FileManager::readFile(std::string(TW_SOURCE_DIR) + "/" + path, 1 << 22);
    return text ? *text : std::string();
}

// 09-url-flex.json holds three assets; two more image elements on its first
// page, with assets of their own, make the five.
const Fixture& fixture()
{
    static const Fixture* made = [] {
        auto* f = new Fixture;
        auto response = JSONDeserializer::deserializer().deserializeAsDictionary(read("sandbox/data/ads/09-url-flex.json"));
        Value markup = response && response->find("markup") ? *response->find("markup") : Value::dictionary({});
        Value table = *markup.find("$");
        for (const char* extra : {"star2", "note2"})
            table = table.with(extra, Value::dictionary({{"u", "http://static.adwick.test/static/iphone/flex/extra.png"}}));
        Value views = *markup.find("v");
        std::vector<Value> elements(views.elements().begin(), views.elements().end());
        elements.push_back(Value::dictionary({{"t", "i"}, {"$", "star2"}, {"f", Value::array({250, 28, 16, 16})}}));
        elements.push_back(Value::dictionary({{"t", "i"}, {"$", "note2"}, {"f", Value::array({266, 28, 16, 16})},
                                              {"b", true}}));
        f->markup = markup.with("$", table).with("v", Value::array(std::move(elements)));
        const std::string folder = "sandbox/data/static/iphone/flex/";
        f->assets = {{"logo", read(folder + "logo.png")}, {"star", read(folder + "star.png")},
                     {"note", read(folder + "note.png")}, {"star2", read(folder + "star.png")},
                     {"note2", read(folder + "note.png")}};
        return f;
    }();
    return *made;
}

struct Loaded : AdwickFlexAdDelegate {
    void flexAdDidLoad(AdwickFlexAd&) override { loaded = true; }
    void flexAdDidFailLoadWithError(AdwickFlexAd&, const platform::Error&) override {}
    bool loaded = false;
};

void BM_FlexAdBuiltAndCompositedOnce(benchmark::State& state)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    const Fixture& f = fixture();
    auto delegate = std::make_shared<Loaded>();
    for (auto _ : state) {
        auto flexAd = AdwickFlexAd::createWithAssets(f.markup, f.assets, delegate, {}, {0, 0, 320, 48});
        auto frame = platform::Compositor::snapshot(*flexAd->containerView(), 2, clock->now());
        benchmark::DoNotOptimize(frame);
        platform::RunLoop::main().runUntilIdle();
    }
    if (!delegate->loaded)
        state.SkipWithError("the flex ad did not load");
    platform::Clock::setShared(nullptr);
}
BENCHMARK(BM_FlexAdBuiltAndCompositedOnce)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FlexAdAnimatedFrame(benchmark::State& state)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    const Fixture& f = fixture();
    auto delegate = std::make_shared<Loaded>();
    auto flexAd = AdwickFlexAd::createWithAssets(f.markup, f.assets, delegate, {}, {0, 0, 320, 48});
    auto& container = *flexAd->containerView();
    platform::Compositor::snapshot(container, 2, clock->now());  // starts the animations
    for (auto _ : state) {
        clock->advance(1.0 / 60);
        auto frame = platform::Compositor::snapshot(container, 2, clock->now());
        benchmark::DoNotOptimize(frame);
    }
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setShared(nullptr);
}
BENCHMARK(BM_FlexAdAnimatedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

std::string hostileMarkup(int shape)
{
    std::string elements;
    if (shape == 0) {
        for (int i = 0; i < 60; ++i)
            elements += std::string(i ? "," : "") + R"({"t": "bg", "f": [0, -2000, 4096, 4096], "bc": [0.2, 0.4, 0.8, 1]})";
    } else {
        std::string text;
        while (text.size() < 1024)
            text += "shrink me ";
        text.resize(1024);
        for (int i = 0; i < 512; ++i)
            elements += std::string(i ? "," : "") + R"({"t": "l", "f": [0, 0, 320, 48], "fs": 144, "mfs": 0, "afstfw": true, "x": ")" + text + "\"}";
    }
    return R"({"v": [)" + elements + "]}";
}

void BM_HostileFlexAd(benchmark::State& state)
{
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    auto markup = JSONDeserializer::deserializer().deserializeAsDictionary(hostileMarkup(int(state.range(0))));
    if (!markup) {
        state.SkipWithError("the markup does not parse");
        return;
    }
    auto delegate = std::make_shared<Loaded>();
    auto window = platform::Window::create(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    using Steady = std::chrono::steady_clock;
    auto ms = [](Steady::time_point from, Steady::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    double longestStall = 0, drawingBytes = 0, longestBuild = 0, longestFrame = 0;
    long peakAbove = 0;
    for (auto _ : state) {
        platform::ProcessMemory::resetPeak();
        long before = platform::ProcessMemory::residentKilobytes();
        auto t0 = Steady::now();
        auto flexAd = AdwickFlexAd::createWithAssets(*markup, {}, delegate, {}, {0, 432, 320, 48});
        auto container = flexAd->containerView();
        window->addSubview(container);
        auto t1 = Steady::now();
        benchmark::DoNotOptimize(platform::Compositor(2).renderScreen());
        auto t2 = Steady::now();
        clock->advance(0.5);
        benchmark::DoNotOptimize(platform::Compositor(2).renderScreen());
        auto t3 = Steady::now();
        longestBuild = std::max(longestBuild, ms(t0, t1));
        longestFrame = std::max({longestFrame, ms(t1, t2), ms(t2, t3)});
        longestStall = std::max(longestBuild, longestFrame);
        peakAbove = std::max(peakAbove, platform::ProcessMemory::peakResidentKilobytes() - before);
        if (auto budget = container->drawingBudget())
            drawingBytes = std::max(drawingBytes, double(budget->peak()));
        container->removeFromSuperview();
        platform::RunLoop::main().runUntilIdle();
    }
    if (!delegate->loaded)
        state.SkipWithError("the flex ad did not load");
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["build_ms"] = longestBuild;
    state.counters["frame_ms"] = longestFrame;
    state.counters["peak_above_start_mb"] = double(peakAbove) / 1024;
    state.counters["drawing_mb"] = drawingBytes / (1024 * 1024);
    state.SetLabel(state.range(0) == 0 ? "60 gradients of 4096 points" : "512 shrinking labels of 1 KB");
    window->setHidden(true);
    platform::Clock::setShared(nullptr);
}
BENCHMARK(BM_HostileFlexAd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
