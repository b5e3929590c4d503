// One classic ad from the ad server's answer in hand to its view on screen,
// with no network: parse the response (JSONDeserializer), read it into an
// ad (AdwickAd::createLoaded), decode its two PNG images, build the classic
// ad view, and composite the view once at 2× (its first drawing included).
// Targets: a text ad and an image banner each under 2 ms median.
//
// The counters give each stage's median in milliseconds and the parse and
// draw shares of the median total. The answers and pictures are the
// sandbox's own; the banner's pixel addresses are left out, since firing
// them would leave the process.
//
// Hostile answers (BM_HostileTextAd): eight megabytes of ad text, and a
// search ad with eight megabytes of text and of search placeholder, from the
// parsed answer to the view composited once at 2x. The parse runs on another
// thread in the application, so the main thread's stall is the rest:
// longest_stall_ms (target at most 100 ms); peak_above_start_mb is how far
// the resident set rose above where it stood before the answer was parsed
// (target at most 100 MB; the answer itself is 8 or 16 MB).

#include "ads/core/AdwickAd.h"
#include "ads/views/AdwickOldSchoolSingleAdView.h"
#include "ads/views/AdwickSearchAdView.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ProcessMemory.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Compositor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<uint8_t> readFile(const std::string& relativePath)
{
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ad client's services keep their files in the app's container; give
// the benchmark a container of its own.
class ScratchContainer {
public:
    ScratchContainer()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ads-bench-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) {
            path_ = made;
            ::setenv("TW_CONTAINER_DIR", path_.c_str(), 1);
        }
    }
    ~ScratchContainer()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};

void useScratchContainer()
{
    static ScratchContainer container;
}

struct Stages {
    enum { Parse, Read, Decode, Build, Draw, Count };
    static constexpr std::array<const char*, Count> names {"parse_ms", "read_ms", "decode_ms", "build_ms", "draw_ms"};
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void runPipeline(benchmark::State& state, const std::string& response, const std::string& userImagePath,
                 const std::string& actionImagePath)
{
    useScratchContainer();
    auto responseBytes = std::vector<uint8_t>(response.begin(), response.end());
    auto userImageBytes = readFile(userImagePath);
    auto actionImageBytes = readFile(actionImagePath);
    if (userImageBytes.empty() || actionImageBytes.empty()) {
        state.SkipWithError("sandbox pictures not found");
        return;
    }

    std::array<std::vector<double>, Stages::Count> stageMs;
    std::vector<double> totalMs;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto dictionary = JSONDeserializer::deserializer().deserializeAsDictionary(std::span<const uint8_t>(responseBytes));
        auto t1 = Clock::now();
        auto userImage = Image::decode(userImageBytes);
        auto actionImage = Image::decode(actionImageBytes);
        auto t2 = Clock::now();
        if (!dictionary || !userImage || !actionImage) {
            state.SkipWithError("the response or a picture does not decode");
            return;
        }
        auto ad = AdwickAd::createLoaded(*dictionary, *userImage, *actionImage);
        auto t3 = Clock::now();
        auto view = AdwickOldSchoolSingleAdView::create(Rect(0, 0, 320, 48));
        view->setAd(ad);
        auto t4 = Clock::now();
        auto picture = Compositor::snapshot(*view, 2, platform::Clock::shared().now());
        auto t5 = Clock::now();
        benchmark::DoNotOptimize(picture);
        if (!ad->readyForDisplay()) {
            state.SkipWithError("the ad did not load");
            return;
        }
        stageMs[Stages::Parse].push_back(ms(t0, t1));
        stageMs[Stages::Decode].push_back(ms(t1, t2));
        stageMs[Stages::Read].push_back(ms(t2, t3));
        stageMs[Stages::Build].push_back(ms(t3, t4));
        stageMs[Stages::Draw].push_back(ms(t4, t5));
        totalMs.push_back(ms(t0, t5));
    }
    double total = median(totalMs);
    state.counters["median_ms"] = total;
    for (int stage = 0; stage < Stages::Count; ++stage)
        state.counters[Stages::names[size_t(stage)]] = median(stageMs[size_t(stage)]);
    if (total > 0) {
        state.counters["parse_share"] = median(stageMs[Stages::Parse]) / total;
        state.counters["draw_share"] = median(stageMs[Stages::Draw]) / total;
    }
}

void BM_TextAdToScreen(benchmark::State& state)
{
    auto bytes = readFile("sandbox/data/ads/01-url-text.json");
    runPipeline(state, std::string(bytes.begin(), bytes.end()), "sandbox/data/static/iphone/ads/globe.png",
                "sandbox/data/static/iphone/img/url.png");
}

void BM_ImageBannerToScreen(benchmark::State& state)
{
    runPipeline(state,
        R"({"6": "url", "banner": "http://static.adwick.test/static/iphone/banners/demo.png",)"
        R"( "jsonp_url": "http://clicks.adwick.test/click/07-url-banner"})",
        "sandbox/data/static/iphone/banners/demo.png", "sandbox/data/static/iphone/img/url.png");
}

std::string repeated(std::string_view piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

void BM_HostileTextAd(benchmark::State& state)
{
    useScratchContainer();
    constexpr size_t eightMegabytes = 8 * 1024 * 1024;
    bool search = state.range(0) == 1;
    std::string response = search
        ? R"({"text": ")" + repeated("search ", eightMegabytes) + R"(", "6": "url", "20": 1, "21": ")" + repeated("placeholder ", eightMegabytes) +
              R"(", "jsonp_url": "http://clicks.adwick.test/click/08-url-search"})"
        : R"({"text": ")" + repeated("long ad text ", eightMegabytes) + R"(", "6": "url", "jsonp_url": "http://clicks.adwick.test/click/01-url-text"})";
    auto userImage = Image::decode(readFile(search ? "sandbox/data/static/iphone/ads/search.png" : "sandbox/data/static/iphone/ads/globe.png"));
    auto actionImage = Image::decode(readFile("sandbox/data/static/iphone/img/url.png"));
    if (!userImage || !actionImage) {
        state.SkipWithError("sandbox pictures not found");
        return;
    }
    using Steady = std::chrono::steady_clock;
    double longestStall = 0;
    long peakAbove = 0;
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        long before = ProcessMemory::residentKilobytes();
        auto dictionary = JSONDeserializer::deserializer().deserializeAsDictionary(response);
        if (!dictionary) {
            state.SkipWithError("the answer does not parse");
            return;
        }
        auto t0 = Steady::now();
        auto ad = AdwickAd::createLoaded(*dictionary, *userImage, *actionImage);
        std::shared_ptr<AdwickOldSchoolSingleAdView> view;
        if (search)
            view = AdwickSearchAdView::create(Rect(0, 0, 320, 48));
        else
            view = AdwickOldSchoolSingleAdView::create(Rect(0, 0, 320, 48));
        view->setAd(ad);
        auto picture = Compositor::snapshot(*view, 2, platform::Clock::shared().now());
        benchmark::DoNotOptimize(picture);
        longestStall = std::max(longestStall, std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
        peakAbove = std::max(peakAbove, ProcessMemory::peakResidentKilobytes() - before);
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["peak_above_start_mb"] = double(peakAbove) / 1024;
    state.SetLabel(search ? "search ad: 8 MB text and placeholder" : "text ad: 8 MB text");
}

}  // namespace

BENCHMARK(BM_HostileTextAd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextAdToScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImageBannerToScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
