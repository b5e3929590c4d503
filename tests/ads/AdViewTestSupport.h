/*
 * Fixture and data for drawing tests of the classic single-ad view. sandboxImage loads the
 * sandbox's own pictures, and the response builders and loaded* helpers make ads that are already
 * loaded without any network. AdViewTest puts a banner area in a full-screen window on the manual
 * clock; showAd places a view in it, and touch and tap act in banner coordinates.
 */
#pragma once

#include "AdsTestEnvironment.h"
#include "ManualClockScope.h"
#include "ReferenceImages.h"

#include "ads/core/AdwickAd.h"
#include "ads/views/AdwickOldSchoolSingleAdView.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_ads {

// The sandbox's own pictures, so the views draw what the running app shows.
inline std::shared_ptr<platform::Image> sandboxImage(const std::string& path)
{
    auto image = platform::Image::fromFile(std::string(TW_SOURCE_DIR) + "/sandbox/data/static/iphone/" + path);
    // A missing file fails the test but still returns null, so the caller carries on and later
    // checks show what went wrong.
    EXPECT_TRUE(image) << path;
    return image ? *image : nullptr;
}

inline platform::Value textAdResponse(const std::string& text)
{
    return platform::Value::dictionary({{"text", platform::Value(text)}, {"6", "url"},
        {"204", "/static/iphone/ads/globe.png"}, {"jsonp_url", "http://clicks.adwick.test/click/views-text"}});
}

inline platform::Value imageBannerResponse()
{
    return platform::Value::dictionary({{"6", "url"}, {"banner", "http://static.adwick.test/static/iphone/banners/demo.png"},
        {"cpm_url", "http://clicks.adwick.test/pixel/cpm/views-banner"},
        {"jsonp_url", "http://clicks.adwick.test/click/views-banner"}});
}

inline std::shared_ptr<AdwickAd> loadedTextAd(const std::string& text)
{
    return AdwickAd::createLoaded(textAdResponse(text), sandboxImage("ads/globe.png"), sandboxImage("img/url.png"));
}

inline std::shared_ptr<AdwickAd> loadedImageBanner()
{
    return AdwickAd::createLoaded(imageBannerResponse(), sandboxImage("banners/demo.png"), sandboxImage("img/url.png"));
}

// A screen with the banner's place at the bottom, on the manual clock: the
// ad view sits in `banner` at (0, 412) of the window, as the host puts it.
class AdViewTest : public ::testing::Test {
protected:
    static constexpr float bannerTop = 412;

    void SetUp() override
    {
        testing_support::AdsTestEnvironment::shared();
        platform::Application::shared().resetForTesting();
        window = platform::Window::create(platform::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        banner = platform::View::create({0, bannerTop, 320, 48});
        window->addSubview(banner);
    }

    void TearDown() override
    {
        // Pending work runs before the application is reset, so nothing a test queued runs against
        // the reset state.
        platform::RunLoop::main().runUntilIdle();
        platform::Application::shared().resetForTesting();
    }

    std::shared_ptr<AdwickOldSchoolSingleAdView> showAd(std::shared_ptr<AdwickAd> ad)
    {
        // The view takes the banner's bounds, (0, 0, 320, 48), so it fills the banner exactly.
        auto view = AdwickOldSchoolSingleAdView::create(banner->bounds());
        view->setAd(std::move(ad));
        banner->addSubview(view);
        return view;
    }

    void advance(double seconds) { platform::RunLoop::main().runFor(seconds); }

    // A finger at a point of the banner.
    static void touch(platform::TouchPhase phase, float x, float y)
    {
        // Banner y becomes window y by adding bannerTop: tap(10, 20) touches the window at (10,
        // 432).
        platform::Application::shared().handleTouch(phase, platform::Point(x, bannerTop + y));
    }
    static void tap(float x, float y)
    {
        touch(platform::TouchPhase::Began, x, y);
        touch(platform::TouchPhase::Ended, x, y);
    }

    // Members are built before SetUp runs, so the manual clock is in effect for the whole test,
    // window creation included.
    testing_support::ManualClockScope clockScope;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> banner;
};

}  // namespace testing_ads
