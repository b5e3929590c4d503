#pragma once

#include "AdViewTestSupport.h"

#include "ads/core/AdwickController.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "json/JSONDeserializer.h"
#include "platform/ui/Compositor.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace testing_ads {

inline std::string flexAsset(const std::string& name)
{
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/flex/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A flex ad built from JSON markup and the sandbox's flex assets, shown in
// the banner's place with a controller, so a tap reports a click.
class FlexAdViewTest : public AdViewTest {
protected:
    std::shared_ptr<AdwickFlexAdContainerView> showFlexAd(const std::string& json)
    {
        auto markup = JSONDeserializer::deserializer().deserializeAsDictionary(json);
        EXPECT_TRUE(markup) << json;
        std::map<std::string, std::string> assets {
            {"logo", flexAsset("logo.png")}, {"star", flexAsset("star.png")}, {"note", flexAsset("note.png")}};
        flexAd = AdwickFlexAd::createWithAssets(markup ? *markup : platform::Value::dictionary({}), assets, {}, {},
                                                banner->bounds());
        auto container = flexAd->containerView();
        container->setController(controller);
        banner->addSubview(container);
        return container;
    }
    // Draws the banner, as the screen would at the clock's time.
    std::shared_ptr<platform::Image> render(float scale = 1)
    {
        return platform::Compositor::snapshot(*banner, scale, platform::Clock::shared().now());
    }
    // Whether a click reached the controller: it starts the click animation,
    // which takes the ad's touches away until it is restored.
    static bool clicked(const AdwickFlexAdContainerView& container) { return !container.isUserInteractionEnabled(); }

    std::shared_ptr<AdwickController> controller = AdwickController::create();
    std::shared_ptr<AdwickFlexAd> flexAd;
};

}  // namespace testing_ads
