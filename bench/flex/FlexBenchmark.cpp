// Reading the largest flex ad of the sandbox the way the flex builder does:
// every frame, colour and scalar of every view (pages included) through the
// converters, and every view's animation group built. Target: a median
// under 200 µs. `allocations` counts heap allocations per pass and
// `allocation_share` is the share of the pass that replaying those same
// allocations alone takes.

#include "ads/flex/AdwickFlexAdDictionaryParsing.h"
#include "ads/flex/AdwickFlexAnimationBuilder.h"
#include "json/JSONDeserializer.h"
#include "platform/core/FileManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

using Parsing = AdwickFlexAdDictionaryParsing;
using platform::Value;

namespace {

// Allocation counting for this binary only.
bool recording = false;
std::vector<size_t>* recordedSizes = nullptr;

void* allocate(size_t size)
{
    if (recording && recordedSizes) {
        recording = false;  // the vector's own growth is not the subject
        recordedSizes->push_back(size);
        recording = true;
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

struct Sink {
    float number = 0;
    size_t groups = 0;
    void add(const platform::Rect& r) { number += r.size.width; }
    void add(const std::optional<platform::Color>& c) { number += c ? c->alpha : 0; }
    void add(float f) { number += f; }
};

void readViews(const Value& list, Sink& sink, std::vector<std::shared_ptr<platform::AnimationGroup>>& built)
{
    for (const Value& element : list.elements()) {
        if (!element.isDictionary())
            continue;
        sink.add(Parsing::rectWithValue(element.find("f"), {}));
        sink.add(Parsing::colorWithValue(element.find("bgc"), platform::Color::clear()));
        // The kinds' own keys, all read whatever the kind: an upper bound.
        for (const char* key : {"fs", "mfs", "bw", "br", "bcmp", "ia"})
            sink.add(Parsing::floatWithValue(element.find(key), 1));
        for (const char* key : {"fc", "nol", "ip"})
            sink.add(float(Parsing::integerWithValue(element.find(key), 0)));
        for (const char* key : {"afstfw", "b"})
            sink.add(Parsing::boolWithValue(element.find(key), false) ? 1.f : 0.f);
        for (const char* key : {"fco", "bdc", "blc", "bc"})
            sink.add(Parsing::colorWithValue(element.find(key), std::nullopt));
        if (const Value* animations = element.find("a"); animations && animations->isArray()) {
            const Value* properties = element.find("ag");
            if (auto group = AdwickFlexAnimationBuilder::animationGroupFromArray(*animations, properties && properties->isDictionary() ? properties : nullptr))
                built.push_back(std::move(group));
        }
        if (const Value* pages = element.find("p"); pages && pages->isArray()) {
            for (const Value& page : pages->elements()) {
                if (const Value* views = page.isDictionary() ? page.find("v") : nullptr; views && views->isArray())
                    readViews(*views, sink, built);
            }
        }
    }
}

size_t readMarkup(const Value& markup, Sink& sink)
{
    std::vector<std::shared_ptr<platform::AnimationGroup>> built;
    sink.add(Parsing::rectWithValue(markup.find("ta"), {}));
    sink.add(Parsing::floatWithValue(markup.find("itid"), 0));
    sink.add(Parsing::boolWithValue(markup.find("ucat"), true) ? 1.f : 0.f);
    if (const Value* views = markup.find("v"); views && views->isArray())
        readViews(*views, sink, built);
    return built.size();
}

// The flex ad of the sandbox catalogue with the largest markup file.
Value largestFlexMarkup()
{
    std::string best;
    Value markup;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TW_SOURCE_DIR) + "/sandbox/data/ads")) {
        auto text = platform::FileManager::readFile(entry.path().string());
        if (!text || text->size() <= best.size())
            continue;
        auto document = JSONDeserializer::deserializer().deserializeAsDictionary(*text);
        const Value* found = document ? document->find("markup") : nullptr;
        if (found && found->isDictionary()) {
            best = *text;
            markup = *found;
        }
    }
    return markup;
}

// The fastest of several rounds: on a shared machine the slower ones
// measure the neighbours.
template<typename Work>
double secondsPerPass(Work work, int passes)
{
    double best = 0;
    for (int round = 0; round < 7; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < passes; ++i)
            work();
        double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / passes;
        best = round == 0 ? each : std::min(best, each);
    }
    return best;
}

void BM_ConvertAndBuildLargestFlexAd(benchmark::State& state)
{
    Value markup = largestFlexMarkup();
    if (!markup.isDictionary()) {
        state.SkipWithError("no flex ad in sandbox/data/ads");
        return;
    }
    Sink sink;
    for (auto _ : state) {
        sink.groups += readMarkup(markup, sink);
        benchmark::DoNotOptimize(sink);
    }

    // What the allocations alone cost: the same sizes, made and freed in the
    // same order of magnitude of lifetime (all held until the pass ends).
    std::vector<size_t> sizes;
    sizes.reserve(4096);
    recordedSizes = &sizes;
    recording = true;
    readMarkup(markup, sink);
    recording = false;
    recordedSizes = nullptr;
    std::vector<void*> blocks(sizes.size());
    auto replay = [&] {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = ::operator new(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            ::operator delete(block);
    };
    double whole = secondsPerPass([&] { readMarkup(markup, sink); }, 500);
    double allocationsOnly = secondsPerPass(replay, 500);
    state.counters["allocations"] = double(sizes.size());
    state.counters["groups"] = double(readMarkup(markup, sink));
    state.counters["allocation_share"] = whole > 0 ? allocationsOnly / whole : 0;
}
BENCHMARK(BM_ConvertAndBuildLargestFlexAd)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
