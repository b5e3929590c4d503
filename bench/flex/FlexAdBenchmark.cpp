// The whole flex ad from markup and assets in hand (no network): the
// sandbox's largest flex ad, given five image assets, built into its
// container and composited once at 2x (target: median at most 10 ms); and
// one composited 2x frame of it while its animations run (at most 2 ms).

#include "ads/flex/AdwickFlexAd.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Compositor.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
