// A whole flex ad from outside bytes: the markup (JSON, up to the first NUL
// byte) and the bytes after it as every asset the markup names, as if each
// had arrived from the network. The ad builds or fails; one that builds is
// shown, animated, drawn and tapped, and its click data must write as JSON.
// Nothing may crash, hang, leak or grow without bound.

#include "ads/core/AdwickController.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/flex/AdwickFlexAdDelegate.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

struct Outcome : AdwickFlexAdDelegate {
    void flexAdDidLoad(AdwickFlexAd&) override { ++calls; }
    void flexAdDidFailLoadWithError(AdwickFlexAd&, const platform::Error&) override { ++calls; }
    int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::Log::setObserver([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = std::min(input.find('\0'), input.size());
    auto markup = JSONDeserializer::deserializer().deserializeAsDictionary(input.substr(0, split));
    if (!markup)
        return 0;
    std::string assetBytes(split < input.size() ? input.substr(split + 1) : std::string_view());
    std::map<std::string, std::string> assets;
    if (const platform::Value* table = markup->find("$"); table && table->isDictionary()) {
        for (const auto& entry : table->entries())
            assets.emplace(entry.key.string(), assetBytes);
    }

    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    {
        auto outcome = std::make_shared<Outcome>();
        platform::Rect banner(0, 0, 320, 48);
        auto flexAd = AdwickFlexAd::createWithAssets(*markup, assets, outcome, {}, banner);
        if (outcome->calls != 1) {
            std::fprintf(stderr, "the flex ad answered %d times\n", outcome->calls);
            std::abort();
        }
        auto container = flexAd->containerView();
        if (!container->subviews().empty()) {
            auto window = platform::Window::create(banner);
            window->addSubview(container);
            window->makeKeyAndVisible();
            auto controller = AdwickController::create();
            container->setController(controller);
            double start = clock->now();
            (void)platform::Compositor::snapshot(*window, 1, start);
            platform::RunLoop::main().runFor(0.5);
            (void)platform::Compositor::snapshot(*window, 1, clock->now());
            auto& application = platform::Application::shared();
            application.handleTouch(platform::TouchPhase::Began, {160, 24});
            application.handleTouch(platform::TouchPhase::Ended, {160, 24});
            try {
                (void)JSONSerializer::serializer().serializeObject(container->clickData());
            } catch (...) {
                std::fprintf(stderr, "click data that does not write as JSON\n");
                std::abort();
            }
            platform::RunLoop::main().runFor(2);
            window->setHidden(true);
        }
    }
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setShared(nullptr);
    return 0;
}
