// Whatever the ad server or the click report answers, reading it as an ad
// and dispatching it as a click response neither crashes nor leaks, and an ad
// that reads as ready has the fields it needs.

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickController.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Log.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto image = platform::Image::filled(2, 2, platform::Color::white());
    static const bool quiet = [] {
        platform::Log::setObserver([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto response = JSONDeserializer::deserializer().deserializeAsDictionary(
        std::string_view(reinterpret_cast<const char*>(data), size));
    auto ad = AdwickAd::createLoaded(response.value_or(platform::Value::dictionary({})), image, image);
    if (ad->readyForDisplay() && (!ad->action() || !ad->jsonpUrl()))
        std::abort();
    (void)ad->description();
    auto controller = AdwickController::create();
    controller->clickDidSucceed(*ad, response);
    // The system handler records what it opened; start each input afresh.
    platform::Application::shared().resetForTesting();
    return 0;
}
