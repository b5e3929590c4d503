// Compositing cost of a busy screen: 50 views (ten of them with cached
// drawings, the rest coloured panels, five levels of nesting) of which ten
// run layer animations, rendered at 2× for 320×480 points. Each iteration
// moves the manual clock on by one 60 Hz frame, so the animations really
// advance. Target: a median under 2 ms per frame; `budget_ratio` is the
// median's share of the 16.7 ms frame budget.

#include "platform/core/ManualClock.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace platform;

namespace {

// One 60 Hz frame in milliseconds, about 16.67. reportFrames divides the median by it, so a 2 ms
// median gives a budget_ratio of about 0.12.
constexpr double FrameBudgetMs = 1000.0 / 60.0;

// A view that paints its own contents instead of showing only a background colour. buildScreen
// puts one at rows 0 and 5 of each column, ten in all, and they are first drawn in the warm-up
// render before the timed loop.
class Card : public View {
public:
    Card(const Rect& frame, Color color) : View(frame), color_(color) {}
    // Paints a rounded rectangle inset by one point with corner radius 6, then a white circle 6
    // points in from the bounds' corner whose diameter is the height less 12. For the 56×50 cards
    // that is a 38×38 circle.
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        Rect b = bounds();
        context.setFillColor(color_);
        context.beginPath();
        context.addRoundedRect(b.inset(1, 1), 6);
        context.fillPath();
        context.setFillColor(Color::white());
        context.beginPath();
        context.addEllipseInRect({b.minX() + 6, b.minY() + 6, b.height() - 12, b.height() - 12});
        context.fillPath();
    }

private:
    Color color_;
};

// Builds five 64-point-wide stripes of eight rows each in a window the size of the main screen. It
// fills animated with the views at rows 2 and 6, ten in all, and sets viewCount to every view
// added: 5 stripes + 40 rows + 5 inner views = 50.
std::shared_ptr<Window> buildScreen(std::vector<std::shared_ptr<View>>& animated, int& viewCount)
{
    auto window = Window::create(Screen::mainScreen().bounds());
    window->setBackgroundColor(Color::fromWhite(0.9f));
    int count = 0;
    for (int column = 0; column < 5; ++column) {
        auto stripe = View::create({float(column) * 64, 20, 64, 460});
        stripe->setBackgroundColor(Color(0.2f * float(column), 0.5f, 0.8f - 0.1f * float(column), 0.4f));
        window->addSubview(stripe);
        ++count;
        // count also rises in the loop's increment, so each row adds one whether it is a Card or a
        // plain view.
        for (int row = 0; row < 8; ++row, ++count) {
            std::shared_ptr<View> child;
            // Rows are 56 points apart and 50 high, so the eighth row ends at 4 + 7×56 + 50 = 446,
            // inside the 460-point stripe.
            Rect frame {4, 4 + float(row) * 56, 56, 50};
            if (row % 5 == 0)
                child = std::make_shared<Card>(frame, Color(0.8f, 0.3f + 0.05f * float(row), 0.2f));
            else {
                child = View::create(frame);
                child->setBackgroundColor(Color(0.1f * float(row), 0.2f, 0.3f + 0.05f * float(column)));
            }
            stripe->addSubview(child);
            if (row == 4) {
                // Deeper nesting in the middle of each column.
                auto inner = View::create({8, 8, 40, 28});
                inner->setBackgroundColor(Color(1, 1, 1, 0.6f));
                child->addSubview(inner);
                ++count;
            }
            // Rows 2 and 6 are never Cards, because Cards sit only at rows 0 and 5. The animated
            // views are therefore all plain coloured panels.
            if (row == 2 || row == 6)
                animated.push_back(child);
        }
    }
    window->makeKeyAndVisible();
    viewCount = count;
    return window;
}

// Gives each view one autoreversing, endlessly repeating 1.5 s animation under the key "bench".
// The kind cycles by index modulo 5, so the ten views get each kind twice.
void addAnimations(const std::vector<std::shared_ptr<View>>& views)
{
    for (size_t i = 0; i < views.size(); ++i) {
        auto& layer = views[i]->layer();
        std::shared_ptr<Animation> animation;
        switch (i % 5) {
        case 0: animation = BasicAnimation::create("opacity", 1.0, 0.2); break;
        case 1: animation = BasicAnimation::create("transform.rotation.z", 0.0, 2 * std::numbers::pi); break;
        // Moves the layer from its model position to 40 points further down. The position is read
        // once, when the animation is created.
        case 2: animation = BasicAnimation::create("position.y", double(layer.model().position.y), double(layer.model().position.y) + 40); break;
        case 3: animation = BasicAnimation::create("backgroundColor", Color(1, 0, 0), Color(0, 0, 1)); break;
        default: {
            auto pulse = KeyframeAnimation::create("transform",
                {Transform3D::identity(), Transform3D::makeScale(1.4f, 1.4f, 1), Transform3D::makeScale(0.5f, 0.5f, 1)});
            // The pulse grows to 1.4× over the first 40 % of the duration, then shrinks to 0.5×
            // over the remaining 60 %.
            pulse->setKeyTimes({0, 0.4, 1});
            animation = pulse;
        }
        }
        animation->setDuration(1.5);
        animation->setAutoreverses(true);
        animation->setRepeatCount(std::numeric_limits<float>::infinity());
        layer.addAnimation(animation, "bench");
    }
}

// Sorts frameMs in place and takes the element at size/2 as the median. With an even count that is
// the upper of the two middle values, for example index 2 of 4 samples; with no samples it is 0.
void reportFrames(benchmark::State& state, std::vector<double>& frameMs)
{
    std::sort(frameMs.begin(), frameMs.end());
    double median = frameMs.empty() ? 0 : frameMs[frameMs.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["budget_ratio"] = median / FrameBudgetMs;
}

// The manual clock is installed before the application is reset and the screen built, so the
// animations run on its time. At the end the application is reset again and the shared clock
// removed, so the next benchmark starts fresh.
void BM_CompositeBusyScreen(benchmark::State& state)
{
    auto clock = std::make_shared<ManualClock>();
    Clock::setShared(clock);
    Application::shared().resetForTesting();
    std::vector<std::shared_ptr<View>> animated;
    int viewCount = 0;
    auto window = buildScreen(animated, viewCount);
    addAnimations(animated);
    Compositor compositor(2);
    compositor.renderScreen();  // first drawing of the cached contents

    std::vector<double> frameMs;
    for (auto _ : state) {
        // The advance happens before start is taken, so frameMs holds only the render time. The
        // benchmark's own timing still includes the advance.
        clock->advance(1.0 / 60);
        auto start = std::chrono::steady_clock::now();
        auto image = compositor.renderScreen();
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image);
    }
    reportFrames(state, frameMs);
    state.counters["views"] = viewCount;
    state.counters["animations"] = double(animated.size());
    Application::shared().resetForTesting();
    Clock::setShared(nullptr);
}

// The banner's ad swap: a 320×48 flip in perspective over an otherwise still screen.
void BM_CompositeFlipTransition(benchmark::State& state)
{
    auto clock = std::make_shared<ManualClock>();
    Clock::setShared(clock);
    Application::shared().resetForTesting();
    auto window = Window::create(Screen::mainScreen().bounds());
    window->setBackgroundColor(Color::fromWhite(0.9f));
    window->makeKeyAndVisible();
    auto banner = View::create({0, 412, 320, 48});
    window->addSubview(banner);
    auto oldAd = std::make_shared<Card>(banner->bounds(), Color(0.2f, 0.4f, 0.8f));
    banner->addSubview(oldAd);
    Compositor compositor(2);

    std::vector<double> frameMs;
    // Starting at 1, already past 0.7, makes the first iteration set up a transition.
    double elapsed = 1;
    for (auto _ : state) {
        // Each 0.7 s transition runs for about 42 frames of 1/60 s, and then another swap begins.
        // Timing is paused while the new card is built and the animation committed, so that work
        // is not counted.
        if (elapsed >= 0.7) {
            state.PauseTiming();
            auto newAd = std::make_shared<Card>(banner->bounds(), Color(0.8f, 0.4f, 0.2f));
            View::beginAnimations("newAdwickAd");
            View::setAnimationDuration(0.7);
            View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, banner, true);
            banner->addSubview(newAd);
            // Removes the banner's first subview, which this loop expects to be the card that was
            // showing before newAd.
            banner->subviews().front()->removeFromSuperview();
            View::commitAnimations();
            elapsed = 0;
            state.ResumeTiming();
        }
        clock->advance(1.0 / 60);
        elapsed += 1.0 / 60;
        auto start = std::chrono::steady_clock::now();
        auto image = compositor.renderScreen();
        // As in BM_CompositeBusyScreen, only the render goes into frameMs. This benchmark sets no
        // views or animations counters.
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image);
    }
    reportFrames(state, frameMs);
    Application::shared().resetForTesting();
    Clock::setShared(nullptr);
}

}  // namespace

BENCHMARK(BM_CompositeBusyScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompositeFlipTransition)->Unit(benchmark::kMillisecond)->MinTime(2.0);
