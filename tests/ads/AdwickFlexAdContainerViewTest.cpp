/*
 * Builds flex ad containers from JSON markup through the FlexAdViewTest fixture, then renders,
 * advances the clock and sends touches to check what each view records. A touch record reads as
 * phase, local x, local y and seconds since the first render, with 0 for a touch's beginning and 1
 * for its end. The tests cover the ignored period after the first render, a touch area smaller
 * than the ad, a touch leaving that area, the one-time appearance pass that starts animations, the
 * gathering of tagged histories into click data, and how the container holds its ad.
 */
#include "FlexAdTestSupport.h"

#include "ads/views/AdwickGradientView.h"
#include "ads/views/AdwickLabelView.h"
#include "ads/views/AdwickPlainView.h"
#include "platform/ui/Layer.h"

using namespace platform;
using namespace testing_ads;

namespace {

using History = AdwickSingleAdView::History;

class AdwickFlexAdContainerViewTest : public FlexAdViewTest {};

TEST_F(AdwickFlexAdContainerViewTest, TouchesCountOnlyAfterTheIgnorePeriod)
{
    struct Case {
        double at;
        bool counts;
    };
    // With the markup's 2.0 value, a touch 1.5 seconds after the first render neither highlights
    // nor clicks, while one at 2.5 seconds does both; each case builds a fresh container and
    // removes it at the end.
    for (const Case c : {Case {1.5, false}, Case {2.5, true}}) {
        SCOPED_TRACE(c.at);
        auto container = showFlexAd(R"({"itid": 2.0, "v": [{"t": "bg", "f": [0, 0, 320, 48]}]})");
        // The interval stays at zero until render draws the container once, and after that it
        // follows the manual clock.
        EXPECT_EQ(container->timeIntervalSinceFirstRender(), 0.0);
        render();
        advance(c.at);
        EXPECT_DOUBLE_EQ(container->timeIntervalSinceFirstRender(), c.at);
        touch(TouchPhase::Began, 100, 20);
        EXPECT_EQ(container->touched(), c.counts) << "highlight";
        touch(TouchPhase::Ended, 100, 20);
        EXPECT_EQ(clicked(*container), c.counts);
        if (c.counts) {
            EXPECT_EQ(container->storedTouches(), (History {"0,100,20,2.500000", "1,100,20,2.500000"}));
            Value data = container->clickData();
            const Value* interactions = data.find("interactions");
            ASSERT_TRUE(interactions);
            EXPECT_EQ(*interactions, Value::dictionary({{"container", Value::dictionary({{"touches",
                Value::array({"0,100,20,2.500000", "1,100,20,2.500000"})}})}}));
        } else {
            // A touch in the ignored period leaves no record at all, so both histories stay unset.
            EXPECT_FALSE(container->storedTouches());
            EXPECT_FALSE(container->userInteractionHistory());
        }
        container->removeFromSuperview();
    }
}

TEST_F(AdwickFlexAdContainerViewTest, TouchOutsideTheAreaIsRecordedOnlyByTheElementUnderIt)
{
    auto container = showFlexAd(R"({"ta": [0, 0, 160, 48], "v": [
        {"t": "P", "f": [200, 4, 100, 40], "ut": "box"}]})");
    render();
    advance(1);
    // The tap falls outside the 160-wide touch area but on the tagged element at x 200, which
    // records it in its own coordinates: 250 - 200 = 50 and 20 - 4 = 16.
    tap(250, 20);
    EXPECT_FALSE(container->storedTouches());
    EXPECT_FALSE(clicked(*container));
    EXPECT_EQ(container->clickData(), Value::dictionary({{"interactions", Value::dictionary({{"box",
        Value::dictionary({{"touches", Value::array({"0,50,16,1.000000", "1,50,16,1.000000"})}})}})}}));
}

TEST_F(AdwickFlexAdContainerViewTest, TouchLeavingTheAreaRecordsItsBeginningOnlyAndDoesNotClick)
{
    auto container = showFlexAd(R"({"ta": [0, 0, 160, 48]})");
    render();
    advance(1);
    touch(TouchPhase::Began, 100, 20);
    EXPECT_TRUE(container->touched());
    // Moving to x 200 leaves the 0 to 160 touch area, which drops the highlight; the end of the
    // touch is then not recorded and no click follows.
    touch(TouchPhase::Moved, 200, 20);
    EXPECT_FALSE(container->touched());
    touch(TouchPhase::Ended, 200, 20);
    EXPECT_EQ(container->storedTouches(), (History {"0,100,20,1.000000"}));
    EXPECT_FALSE(clicked(*container));
}

TEST_F(AdwickFlexAdContainerViewTest, AppearancePassRunsOnceWithOrWithoutTheTransaction)
{
    for (const char* transaction : {"true", "false"}) {
        SCOPED_TRACE(transaction);
        auto container = showFlexAd(std::string(R"({"ucat": )") + transaction + R"(, "v": [
            {"t": "P", "f": [0, 0, 10, 10], "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 100}]},
            {"t": "p", "f": [0, 0, 100, 48], "p": [{"v": [
                {"t": "l", "x": "in a page", "a": [{"t": "B", "kp": "opacity", "vt": "F", "d": 100}]}]}]}]})");
        auto plain = container->subviews()[0];
        EXPECT_FALSE(plain->layer().hasAnimations()) << "nothing runs before the first drawing";
        render();
        // The label is reached three subview levels below the pages element.
        auto label = container->subviews()[1]->subviews()[0]->subviews()[0]->subviews()[0];
        ASSERT_TRUE(std::dynamic_pointer_cast<AdwickLabelView>(label));
        EXPECT_TRUE(plain->layer().hasAnimations());
        EXPECT_TRUE(label->layer().hasAnimations()) << "the pass reaches into pages";
        auto firstRender = container->dateOfFirstRender();

        // Drawn again: the pass does not start the animations a second time.
        plain->layer().removeAllAnimations();
        advance(0.5);
        container->setNeedsDisplay();
        render();
        EXPECT_FALSE(plain->layer().hasAnimations());
        EXPECT_EQ(container->dateOfFirstRender(), firstRender);
        container->removeFromSuperview();
    }
}

TEST_F(AdwickFlexAdContainerViewTest, ClickGathersEveryTaggedHistoryDepthFirstLaterWinning)
{
    // The label sits in a plain view; the gradient has a tag but never a history;
    // the last plain view shares the label's tag and is later in the order.
    auto container = showFlexAd(R"({"v": [
        {"t": "bg", "f": [0, 0, 320, 48], "ut": "background"},
        {"t": "P", "f": [10, 5, 200, 40], "ut": "panel"},
        {"t": "P", "f": [250, 0, 70, 48], "ut": "shared"},
        {"t": "P", "f": [220, 0, 20, 48]}]})");
    // The label and a second view tagged shared are added into the panel, each given its
    // container, so the depth-first order is background, panel, label, the panel's shared view,
    // the top-level shared view and the untagged view.
    auto panel = container->subviews()[1];
    auto label = AdwickLabelView::create({20, 10, 100, 20});
    label->setUiTag("label");
    label->setContainerView(container);
    panel->addSubview(label);
    auto sharedFirst = AdwickPlainView::create({130, 0, 60, 40});
    sharedFirst->setUiTag("shared");
    sharedFirst->setContainerView(container);
    panel->addSubview(sharedFirst);

    render();
    advance(2);
    tap(260, 30);  // on the later "shared" view
    container->setUserInteractionEnabled(true);
    advance(1);
    tap(145, 25);  // on the earlier "shared" view, inside the panel
    container->setUserInteractionEnabled(true);
    advance(1);
    tap(40, 25);  // on the label: label, panel and container record it
    container->setUserInteractionEnabled(true);
    advance(1);
    tap(230, 25);  // the untagged view records, never reported

    auto touches = [](std::initializer_list<Value> records) {
        return Value::dictionary({{"touches", Value::array(records)}});
    };
    // Each view records in its own coordinates: the tap at (145, 25) is (135, 20) in the panel at
    // (10, 5), and the tap at (40, 25) is (10, 10) in the label at panel offset (20, 10). The
    // shared key keeps only the top-level view's record at (10, 30), since that view comes later
    // and replaces the earlier one; the gradient and the untagged view add no key.
    Value expected = Value::dictionary({
        {"container", touches({"0,260,30,2.000000", "1,260,30,2.000000", "0,145,25,3.000000", "1,145,25,3.000000",
                               "0,40,25,4.000000", "1,40,25,4.000000", "0,230,25,5.000000", "1,230,25,5.000000"})},
        {"panel", touches({"0,135,20,3.000000", "1,135,20,3.000000", "0,30,20,4.000000", "1,30,20,4.000000"})},
        {"label", touches({"0,10,10,4.000000", "1,10,10,4.000000"})},
        {"shared", touches({"0,10,30,2.000000", "1,10,30,2.000000"})},
    });
    EXPECT_EQ(*container->clickData().find("interactions"), expected);
    EXPECT_TRUE(clicked(*container));
}

TEST_F(AdwickFlexAdContainerViewTest, TheContainerHoldsTheAdThatOwnsItWithoutKeepingItAlive)
{
    auto container = showFlexAd(R"({"v": [{"t": "P"}]})");
    auto ad = AdwickAd::create();
    container->setAd(ad);
    EXPECT_EQ(container->ad(), ad) << "an ad that does not own it is held";
    std::weak_ptr<AdwickAd> weak = ad;
    ad.reset();
    EXPECT_FALSE(weak.expired());

    // The ad that owns the flex ad, and so the container, is not kept alive by it.
    auto owner = AdwickAd::create();
    owner->flexAdDidLoad(*flexAd);
    ASSERT_EQ(owner->flexAd(), flexAd);
    container->setAd(owner);
    EXPECT_EQ(container->ad(), owner);
    std::weak_ptr<AdwickAd> weakOwner = owner;
    owner.reset();
    // Once the owner is released, the container's ad reads as empty rather than the container
    // keeping it alive.
    EXPECT_TRUE(weakOwner.expired());
    EXPECT_FALSE(container->ad());
}

}  // namespace
