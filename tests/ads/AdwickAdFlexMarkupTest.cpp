/*
 * Checks that an ad whose server answer carries flex markup ends as loaded or failed according to
 * that markup. The sandbox serves either a catalog ad or a raw answer. Host supplies only a
 * publisher id; Controller stores the outcome and the flex ad the ad held at the moment adDidLoad
 * ran.
 */
#include "ads/core/AdwickAd.h"

#include "AdsTestEnvironment.h"
#include "SandboxScope.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/views/AdwickFlexAdContainerView.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Host : AdwickDelegate {
    std::string publisherId() override { return "c3f07e91d2b85a4"; }
};

struct Controller : AdwickAdDelegate {
    Size adSize() override { return {320, 48}; }
    void adDidLoad(AdwickAd& ad) override { outcome = "loaded"; flexAdAtLoad = ad.flexAd(); }
    void adDidFailToLoad(AdwickAd&) override { outcome = "failed"; }
    void clickDidSucceed(AdwickAd&, const std::optional<Value>&) override {}
    void clickDidFail(AdwickAd&) override {}
    std::string outcome;
    std::shared_ptr<AdwickFlexAd> flexAdAtLoad;
};

// An ad whose answer carries markup hands it to the flex builder and loads
// or fails with it; the flex ad is there when the controller hears of it,
// also when the builder finished inside its own creation.
TEST(AdwickAdFlexMarkupTest, MarkupIsBuiltAndReportedAsTheAdsOutcome)
{
    testing_support::AdsTestEnvironment::shared();
    testing_support::SandboxScope sandbox;
    // Every raw case starts with this click setup and puts its markup last, so each case writes
    // only the markup and the closing brace.
    const std::string head = R"({"6": "url", "jsonp_url": "http://clicks.adwick.test/click/flex-test", "markup": )";
    struct Case {
        std::optional<std::string> catalogAd;
        std::string answer;
        const char* outcome;
        size_t views;
    };
    // A views count of 0 marks a case expected to fail; otherwise it is the number of subviews the
    // container must end with.
    const Case cases[] = {
        {"09", "", "loaded", 4},
        {std::nullopt, head + R"({"v": [{"t": "P"}, {"t": "bg"}]}})", "loaded", 2},
        {std::nullopt, head + R"({"$": [], "v": [{"t": "P"}]}})", "failed", 0},
        {std::nullopt, head + R"({"$": {"a": {"u": "ftp://static.adwick.test/a.png"}}, "v": [{"t": "P"}]}})", "failed", 0},
        {std::nullopt, head + R"("not a dictionary", "text": "plain"})", "failed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogAd ? *c.catalogAd : c.answer);
        if (c.catalogAd)
            ASSERT_TRUE(sandbox.server().catalog().serveNext(*c.catalogAd));
        else
            sandbox.server().catalog().serveNextAnswer(c.answer);
        auto host = std::make_shared<Host>();
        auto controller = std::make_shared<Controller>();
        auto ad = AdwickAd::create();
        ad->setDelegate(host);
        ad->setAdDelegate(controller);
        ad->request();
        // Waits up to 20 real seconds for either delegate call; a timeout stops the whole test.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !controller->outcome.empty(); }, 20.0));
        EXPECT_EQ(controller->outcome, c.outcome);
        if (c.views) {
            ASSERT_TRUE(controller->flexAdAtLoad);
            // Finding the same flex ad object at load and afterwards shows it was set before the
            // controller heard of the load.
            EXPECT_EQ(ad->flexAd(), controller->flexAdAtLoad);
            EXPECT_EQ(ad->state(), AdwickAd::Loaded);
            EXPECT_EQ(ad->flexAd()->containerView()->frame(), Rect(0, 0, 320, 48));
            EXPECT_EQ(ad->flexAd()->containerView()->subviews().size(), c.views);
        } else {
            EXPECT_EQ(ad->state(), AdwickAd::Failed);
        }
    }
}

}  // namespace
