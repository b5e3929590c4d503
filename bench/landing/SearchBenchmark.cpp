// The search page, with no network: the answer's bytes are in hand.
//
// - BM_SuggestionsOnScreen: a change of text to the suggestions on screen:
//   parsing the answer, reloading the table and compositing one frame of the
//   whole screen at 2×. Two answers of eight suggestions take turns, so every
//   iteration changes the rows. Reported: the median of the iterations
//   (median_ms; target ≤ 2 ms) and, within it, the median of the parse,
//   reload and row layout alone (reload_median_ms).

#include "ads/core/AdwickAd.h"
#include "ads/landing/AdwickSearchBar.h"
#include "ads/landing/AdwickSearchViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/TableView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace platform;

namespace {

constexpr const char* answers[2][2] = {
    {"ca", R"({"data":["camera","candle","canyon","car","castle","cat","cello","chocolate"]})"},
    {"cam", R"({"data":["camera","camel","camp","campfire","campus","camellia","cameo","camber"]})"},
};

void BM_SuggestionsOnScreen(benchmark::State& state)
{
    std::string container = (std::filesystem::temp_directory_path() / ("tw-landing-bench-" + std::to_string(getpid()))).string();
    setenv("TW_CONTAINER_DIR", container.c_str(), 1);
    Clock::setShared(std::make_shared<ManualClock>(1'000'000'000.0));
    auto window = Window::create(Screen::mainScreen().bounds());
    auto root = View::create(Screen::mainScreen().applicationFrame());
    window->addSubview(root);
    auto banner = View::create({0, 412, 320, 48});
    root->addSubview(banner);
    window->makeKeyAndVisible();

    auto icon = Image::filled(72, 72, Color(0.2f, 0.5f, 0.9f, 1), 2);
    auto ad = AdwickAd::createLoaded(Value::dictionary({{"text", "Search the Demo Web"}, {"6", "url"}, {"20", 1},
                                                        {"suggestion_url", "http://clicks.adwick.test/suggest?ad=bench"},
                                                        {"jsonp_url", "http://clicks.adwick.test/click/bench"}}),
                                     icon, icon);
    auto page = AdwickSearchViewController::create();
    page->setSearchBarHeight(48);
    page->setTileImage(ad->userImage());
    page->setTintColor(ad->backgroundColor());
    page->setPlaceholderText(ad->text());
    page->presentFromView(banner, ad);
    RunLoop::main().runFor(2);

    Compositor compositor(2);
    std::vector<double> milliseconds;
    std::vector<double> reloads;
    size_t turn = 0;
    for (auto _ : state) {
        const auto& [text, answer] = answers[turn++ % 2];
        // Set silently: the bench measures the answer's way, not a request.
        page->searchBar()->setText(text);
        auto start = std::chrono::steady_clock::now();
        page->suggestionsDidArrive(text, answer);
        page->suggestionTable()->layoutIfNeeded();
        reloads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        auto frame = compositor.renderScreen();
        benchmark::DoNotOptimize(frame);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (!page->suggestionList() || page->suggestionTable()->visibleCells().empty())
        state.SkipWithError("no suggestions on screen");
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(reloads.begin(), reloads.end());
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["reload_median_ms"] = reloads[reloads.size() / 2];
    }

    page->relinquishScreen();
    RunLoop::main().runFor(2);
    page.reset();
    Keyboard::shared().resetForTesting();
    Application::shared().resetForTesting();
    RunLoop::main().runUntilIdle();
    Clock::setShared(nullptr);
    std::filesystem::remove_all(container);
}
BENCHMARK(BM_SuggestionsOnScreen)->Unit(benchmark::kMillisecond);

}  // namespace
