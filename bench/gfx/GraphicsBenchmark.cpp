// How long one full phone screen takes to draw at 2×, against the 16.7 ms a
// 60 Hz frame allows. Run: build/release/bench/gfx/gfx_bench

#include "tests/gfx/BannerSketch.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr double frameBudgetSeconds = 1.0 / 60;

// Runs `frame` once per iteration and reports the median against the budget:
// a median is what a user feels, and it ignores the odd preempted run.
template<typename Frame>
void measureFrames(benchmark::State& state, Frame&& frame)
{
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame();
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    double median = samples[samples.size() / 2];
    state.counters["median_ms"] = median * 1e3;
    state.counters["of_frame_budget"] = median / frameBudgetSeconds;
}

// A 320×480-point screen at 2×: the glossy gradient, five bevelled icons and
// ten lines of text measured and drawn, as the sound board with a banner and
// a flex ad would show.
void BM_FullFrameAt2x(benchmark::State& state)
{
    const Size screen(320, 480);
    auto icon = banner_sketch::sampleIcon(2);
    auto bold = Font::withName("Helvetica-Bold", 13);
    auto regular = Font::withName("Helvetica", 15);
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back("Sound " + std::to_string(i + 1) + ": tap to play the clip again and again");
    measureFrames(state, [&] {
        auto context = GraphicsContext::createImageContext(screen, 2);
        banner_sketch::drawShine(*context, screen, banner_sketch::defaultBackground);
        for (int i = 0; i < 5; ++i)
            banner_sketch::drawBevelledImage(*context, *icon, Point(4 + 62 * i, 4.5f), 6.5f);
        context->setFillColor(Color::white());
        for (int i = 0; i < 10; ++i) {
            const Font& font = i % 2 ? *regular : *bold;
            Size size = TextLayout::measure(lines[i], font, Size(300, 40));
            TextLayout::draw(*context, lines[i], Rect(10, 60 + 40 * i, size.width, size.height), font);
        }
        benchmark::DoNotOptimize(context->cairo());
    });
}
BENCHMARK(BM_FullFrameAt2x)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The classic text banner alone, 320×48 at 2×.
void BM_ClassicBannerAt2x(benchmark::State& state)
{
    auto icon = banner_sketch::sampleIcon(2);
    measureFrames(state, [&] {
        auto context = GraphicsContext::createImageContext(Size(320, 48), 2);
        banner_sketch::drawTextBanner(*context, Size(320, 48), *icon, "Sound board ringtones for every day");
        benchmark::DoNotOptimize(context->cairo());
    });
}
BENCHMARK(BM_ClassicBannerAt2x)->Unit(benchmark::kMicrosecond);

void BM_MeasureWrappedText(benchmark::State& state)
{
    auto bold = Font::withName("Helvetica-Bold", 13);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::measure("A much longer advertisement text that wraps onto two lines", *bold,
                                                     Size(240, 48)));
}
BENCHMARK(BM_MeasureWrappedText)->Unit(benchmark::kMicrosecond);

void BM_DecodePNGIcon(benchmark::State& state)
{
    auto bytes = banner_sketch::sampleIcon(2)->encodePNG().value();
    for (auto _ : state)
        benchmark::DoNotOptimize(Image::fromData(bytes, 2));
}
BENCHMARK(BM_DecodePNGIcon)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
