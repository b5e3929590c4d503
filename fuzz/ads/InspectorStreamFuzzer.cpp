// Whatever the ad server answers, the inspector's stream stays JSON lines a
// strict reader takes: every event the answer causes (read as an answer and
// as a click's answer, dispatched to its landing page) is one line of valid
// UTF-8 that parses back to an object.

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickController.h"
#include "ads/core/AdwickInspector.h"
#include "ads/core/AdwickInspectorEvent.h"
#include "ads/core/AdwickInspectorObserver.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Log.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct LineChecker final : AdwickInspectorObserver {
    void inspectorDidRecordEvent(const AdwickInspectorEvent& event) override
    {
        std::string line = event.jsonLine();
        if (!platform::UTF8::isValid(line) || line.find('\n') != std::string::npos)
            std::abort();
        auto parsed = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(line));
        if (!parsed || !parsed->find("event"))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto image = platform::Image::filled(2, 2, platform::Color::white());
    static const auto checker = [] {
        platform::Log::setObserver([](std::string_view) {});
        auto made = std::make_shared<LineChecker>();
        AdwickInspector::shared().addObserver(made);
        return made;
    }();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto response = JSONDeserializer::deserializer().deserializeAsDictionary(bytes);
    AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Response, 1,
                                     {{"body", platform::Value(AdwickInspectorEvent::safeText(bytes))},
                                      {"json", response.value_or(platform::Value())},
                                      {"raw", platform::Value(bytes)}});
    auto ad = AdwickAd::createLoaded(response.value_or(platform::Value::dictionary({})), image, image);
    auto controller = AdwickController::create();
    controller->clickDidSucceed(*ad, response);
    platform::Application::shared().resetForTesting();
    return 0;
}
