/*
 * Exercises the old-school single-ad banner through the AdViewTest fixture. Ads are shown with
 * showAd, drawn by snapshotting the whole banner at a scale and clock time, and driven with touch,
 * tap and advance on the shared clock. Snapshots are compared with stored reference images, and
 * the static geometry helpers placeText, rectForTileImage and drawTileImage are checked directly.
 * Touch histories are followed into the click report, and sandboxed requests are watched for click
 * reports and view pixels. Order matters throughout: an ad must be drawn before its pixels fire,
 * and a click empties the history that later touches refill.
 */
#include "AdViewTestSupport.h"

#include "SandboxScope.h"

#include "ads/core/AdwickController.h"
#include "json/JSONDeserializer.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/web/WebEngine.h"

#include <optional>
#include <vector>

using namespace platform;
using namespace testing_ads;

namespace {

class AdwickOldSchoolSingleAdViewTest : public AdViewTest {
protected:
    // Snapshots the whole banner at the clock's current time, so a running animation is captured
    // at that moment rather than at its end.
    std::shared_ptr<Image> render(float scale) { return Compositor::snapshot(*banner, scale, Clock::shared().now()); }

    // True only when every pixel has zero alpha; an image with no pixels therefore counts as
    // clear.
    static bool isClear(const Image& image)
    {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            for (int x = 0; x < image.pixelWidth(); ++x) {
                if (image.pixelAt(x, y).alpha != 0)
                    return false;
            }
        }
        return true;
    }

    using History = AdwickSingleAdView::History;
};

}  // namespace

TEST_F(AdwickOldSchoolSingleAdViewTest, TextAdMatchesReferenceAtBothScales)
{
    struct Case {
        const char* text;
        float scale;
        const char* reference;
    } cases[] = {
        {"Sound packs for your board", 1, "text-ad-label-1x"},
        {"Sound packs for your board", 2, "text-ad-label-2x"},
        {"Demo Web: the news, maps and videos you like, in one place.", 2, "text-ad-two-lines-2x"},
    };
    for (const auto& c : cases) {
        // Each case shows its own view and removes it at the end, so the snapshot holds only that
        // case's ad.
        auto view = showAd(loadedTextAd(c.text));
        auto image = render(c.scale);
        ASSERT_TRUE(image);
        // Streaming the reference name makes a failing case identifiable in the output.
        EXPECT_TRUE(testing_support::matchesReference(*image, "tests/ads/reference", c.reference, 12)) << c.reference;
        view->removeFromSuperview();
    }
}

TEST_F(AdwickOldSchoolSingleAdViewTest, ImageBannerMatchesReference)
{
    auto view = showAd(loadedImageBanner());
    auto image = render(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing_support::matchesReference(*image, "tests/ads/reference", "image-banner-2x", 12));
}

// The label goes under the text only when both fit in 48 points. For 16-point text the block is 16
// + 4 + 11 = 31 points, centred at (48 - 31) / 2 = 8.5, with the label at 8.5 + 16 + 4 = 28.5. For
// 24 points the block is 39, giving 4.5 and 32.5. Taller text is centred alone: (48 - 32) / 2 = 8.
TEST_F(AdwickOldSchoolSingleAdViewTest, LabelLineNeedsTextOfAtMost24Points)
{
    struct Case {
        float textHeight;
        std::optional<Rect> label;
        float textY;
    } cases[] = {
        {16, Rect(218, 28.5f, 60, 11), 8.5f},
        {24, Rect(218, 32.5f, 60, 11), 4.5f},
        {24.01f, std::nullopt, 11.995f},
        {32, std::nullopt, 8},
    };
    for (const auto& c : cases) {
        // The label's x of 218 is 278 - 60, so it ends at the right limit passed here, while the
        // text starts at the left limit 53.
        auto placement = AdwickOldSchoolSingleAdView::placeText(53, 278, 48, Size(200, c.textHeight), Size(60, 11));
        SCOPED_TRACE(c.textHeight);
        EXPECT_EQ(placement.label, c.label);
        EXPECT_FLOAT_EQ(placement.text.minX(), 53);
        EXPECT_FLOAT_EQ(placement.text.minY(), c.textY);
        EXPECT_EQ(placement.text.size, Size(200, c.textHeight));
    }
}

TEST_F(AdwickOldSchoolSingleAdViewTest, SetAdPutsTheActionIconAtTheRightAsTheClickAnimationView)
{
    auto view = showAd(loadedTextAd("First"));
    // The third image given to createLoaded is the action image, which the new icon must show.
    view->setAd(AdwickAd::createLoaded(textAdResponse("Second"), sandboxImage("ads/globe.png"), sandboxImage("ads/search.png")));
    std::vector<std::shared_ptr<ImageView>> icons;
    for (const auto& subview : view->subviews()) {
        if (auto icon = std::dynamic_pointer_cast<ImageView>(subview))
            icons.push_back(icon);
    }
    ASSERT_EQ(icons.size(), 1u) << "the old icon is replaced";
    // The icon sits 4 points from the right edge and is centred vertically: (48 - 36) / 2 = 6.
    EXPECT_EQ(icons[0]->frame(), Rect(320 - 4 - 36, 6, 36, 36));
    EXPECT_EQ(view->clickAnimationView(), icons[0]);
    EXPECT_EQ(icons[0]->image(), view->ad()->actionImage());
}

// Touch times count from the first drawing of a ready ad. Before the ad is ready they are 0, even
// two seconds in. After the ad becomes ready and is drawn, an end 1.25 s later records 1.25.
TEST_F(AdwickOldSchoolSingleAdViewTest, NotReadyAdDrawsNothingAndTouchTimesStayZero)
{
    auto view = showAd(AdwickAd::create());
    auto blank = render(1);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(isClear(*blank));
    advance(2);
    touch(TouchPhase::Began, 100, 20);
    EXPECT_EQ(view->storedTouches(), (History {"0,100,20,0.000000"}));

    view->setAd(loadedTextAd("Ready now"));
    // Without marking the view dirty, the next snapshot would not redraw it with the new ad.
    view->setNeedsDisplay();
    EXPECT_FALSE(isClear(*render(1)));
    advance(1.25);
    touch(TouchPhase::Moved, 100, 60);
    touch(TouchPhase::Ended, 100, 60);
    // A record is "phase,x,y,seconds", with 0 for a began touch and 1 for an ended one; the move
    // is not recorded.
    EXPECT_EQ(view->storedTouches(), (History {"0,100,20,0.000000", "1,100,60,1.250000"}));
}

TEST_F(AdwickOldSchoolSingleAdViewTest, TouchesHighlightWhileInsideAndCancelRecordsNothing)
{
    auto view = showAd(loadedTextAd("Touch me"));
    render(1);
    touch(TouchPhase::Began, 10, 10);
    EXPECT_TRUE(view->touched());
    // y = -5 lies above the 48-point banner, so the highlight goes off; (300, 47) is back inside
    // it.
    touch(TouchPhase::Moved, 10, -5);
    EXPECT_FALSE(view->touched()) << "the finger left the ad";
    touch(TouchPhase::Moved, 300, 47);
    EXPECT_TRUE(view->touched());
    touch(TouchPhase::Cancelled, 300, 47);
    EXPECT_FALSE(view->touched());
    EXPECT_EQ(view->storedTouches(), (History {"0,10,10,0.000000"})) << "moves and cancels are not recorded";
}

TEST_F(AdwickOldSchoolSingleAdViewTest, TouchEndingOutsideIsRecordedButOnlyATapInsideClicks)
{
    testing_support::SandboxScope sandbox;
    auto controller = AdwickController::create();
    // The click report is posted to jsonp_url, which the sandbox intercepts.
    auto response = textAdResponse("Tap me").with("jsonp_url", Value("http://clicks.adwick.test/click/01-url-text"));
    auto ad = AdwickAd::createLoaded(response, sandboxImage("ads/globe.png"), sandboxImage("img/url.png"));
    auto view = showAd(ad);
    view->setController(controller);
    render(1);

    advance(0.5);
    touch(TouchPhase::Began, 40, 20);
    touch(TouchPhase::Moved, 40, 50);
    // The finger lifts at y = 50, below the banner, so the end is recorded but no click is sent.
    touch(TouchPhase::Ended, 40, 50);
    EXPECT_EQ(view->storedTouches(), (History {"0,40,20,0.500000", "1,40,50,0.500000"}));
    EXPECT_EQ(ad->state(), AdwickAd::Loaded) << "no click";
    EXPECT_TRUE(view->isUserInteractionEnabled());

    advance(1);
    // Recorded as 152,30: the coordinates are rounded, and the time is 0.5 + 1 = 1.5.
    tap(151.5f, 30.49f);
    // The history becomes empty, not just shorter, so the next touch starts a new list.
    EXPECT_FALSE(view->storedTouches()) << "the history restarts after a click";
    EXPECT_EQ(ad->state(), AdwickAd::ClickSent);
    EXPECT_FALSE(view->isUserInteractionEnabled()) << "the click animation runs";
    EXPECT_TRUE(view->clickAnimationView()->layer().animationForKey(AdwickSingleAdView::pulseAnimationKey));

    // The report carries every touch since the last click, the one that ended outside too.
    auto reports = [&] { return sandbox.requestsTo("/click/01-url-text"); };
    // The report goes out asynchronously, so the run loop is spun until the sandbox has seen it.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports().empty(); }));
    auto report = reports().front();
    EXPECT_EQ(report.method, "POST");
    auto body = JSONDeserializer::deserializer().deserializeAsDictionary(report.body);
    ASSERT_TRUE(body) << report.body;
    EXPECT_EQ(*body, Value::dictionary({{"interactions",
                         Value::array({"0,40,20,0.500000", "1,40,50,0.500000", "0,152,30,1.500000", "1,152,30,1.500000"})}}));

    view->restoreAdAfterClickAnimation();
    // The extra 1.2 s gives the view time to take touches again after the restore.
    advance(1.2);
    ASSERT_TRUE(view->isUserInteractionEnabled());
    touch(TouchPhase::Began, 5, 5);
    // 2.7 = 0.5 + 1 + 1.2: the time base survives the click; only the list restarts.
    EXPECT_EQ(view->storedTouches(), (History {"0,5,5,2.700000"}));
}

// A 36-point icon gets a 37-point bevelled tile at x 6, centred vertically: (48 - 37) / 2 = 5.5.
// In a 30-point parent the centring gives (30 - 37) / 2 = -3.5. Only the parent's height counts.
TEST_F(AdwickOldSchoolSingleAdViewTest, TileImageRectIgnoresTheParentsOrigin)
{
    auto icon = Image::filled(36, 36, Color(1, 0, 0));
    for (Rect parent : {Rect(0, 0, 320, 48), Rect(0, 10, 320, 48), Rect(-40, 300, 100, 48)})
        EXPECT_EQ(AdwickOldSchoolSingleAdView::rectForTileImage(*icon, parent), Rect(6, 5.5f, 37, 37)) << parent.origin.y;
    EXPECT_EQ(AdwickOldSchoolSingleAdView::rectForTileImage(*icon, Rect(0, 0, 200, 30)), Rect(6, -3.5f, 37, 37));
    EXPECT_EQ(AdwickOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(*icon), Size(37, 37));

    // The tile is the bevelled image at the rect's origin, whatever the rect's size.
    auto tile = GraphicsContext::createImageContext(Size(60, 48), 2);
    // The 1×1 rect shows that drawTileImage uses only the rect's origin. The comparison is made on
    // PNG encodings, which compares the pixels.
    AdwickOldSchoolSingleAdView::drawTileImage(*tile, *icon, Rect(6, 5.5f, 1, 1));
    auto bevelled = GraphicsContext::createImageContext(Size(60, 48), 2);
    AdwickOldSchoolSingleAdView::drawImage(*bevelled, *icon, Point(6, 5.5f), 6.5f);
    EXPECT_EQ(*tile->encodePNG(), *bevelled->encodePNG());
}

TEST_F(AdwickOldSchoolSingleAdViewTest, HostileTextAndIconsDrawWithoutTrouble)
{
    std::string words;
    // Appends a word with a two-byte UTF-8 character until the text reaches 4 MiB.
    while (words.size() < 4 * 1024 * 1024)
        words += "sounds\xC3\xA9 ";
    auto drawn = [&](std::shared_ptr<AdwickAd> ad) {
        auto view = showAd(std::move(ad));
        auto image = render(2);
        view->removeFromSuperview();
        return image;
    };
    // Megabytes of text show the same lines as their beginning does.
    auto huge = drawn(loadedTextAd(words));
    auto beginning = drawn(loadedTextAd(words.substr(0, 400)));
    ASSERT_TRUE(huge && beginning);
    // Equal images mean only the lines that fit are drawn, however much text follows.
    EXPECT_EQ(*huge->encodePNG(), *beginning->encodePNG());

    // Broken UTF-8 and an action icon wider than the banner still draw.
    auto wide = AdwickAd::createLoaded(textAdResponse("bad \xFF\xFE bytes"), sandboxImage("ads/globe.png"),
                                       Image::filled(3000, 40, Color(0, 1, 0)));
    // An action image of 3000 × 40, far wider than the banner.
    EXPECT_TRUE(drawn(wide));
}

TEST_F(AdwickOldSchoolSingleAdViewTest, ImageBannerFiresItsPixelsWhenFirstDrawnAndOnlyOnce)
{
    testing_support::SandboxScope sandbox;
    auto view = showAd(loadedImageBanner());
    auto arrived = [&] { return sandbox.requestsTo("/pixel/cpm/views-banner").size(); };
    // Waits at most 0.3 s, to show that no pixel request appears before the first drawing.
    platform::RunLoop::main().runUntil([&] { return arrived() > 0; }, 0.3);
    EXPECT_EQ(arrived(), 0u) << "not before it is drawn";

    render(2);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return arrived() > 0; }));
    // Each setNeedsDisplay forces a real redraw, so the banner is drawn three times while the
    // pixel request must stay at one.
    view->setNeedsDisplay();
    render(2);
    view->setNeedsDisplay();
    render(1);
    platform::RunLoop::main().runUntil([&] { return arrived() > 1; }, 0.5);
    EXPECT_EQ(arrived(), 1u) << "drawn three times, counted once";
}

// The page opens when the finger lifts; the engine starts when it goes down,
// only for an ad whose page opens in the application, and is let go again
// when no page comes of it.
TEST_F(AdwickOldSchoolSingleAdViewTest, AFingerDownStartsTheWebEngineOnlyForAnAdThatOpensAPage)
{
    // Without a display there is no shared engine, and the test is skipped instead of failing.
    auto* engine = WebEngine::shared();
    if (!engine)
        GTEST_SKIP() << "no display for the web engine";
    // Waits for the engine to drop its context: idleReleaseSeconds plus ten seconds of slack.
    auto released = [&] { return RunLoop::main().runUntil([&] { return !engine->hasContext(); }, WebEngine::idleReleaseSeconds + 10); };
    ASSERT_TRUE(released());
    struct Case {
        const char* action;
        bool starts;
    } cases[] = {{"call", false}, {"contact", false}, {"store", false}, {"url", true}, {"canvas", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Key "6" holds the ad's action. Only "url" and "canvas" are expected to start the engine.
        auto response = textAdResponse("Tap me").with("6", Value(c.action));
        auto view = showAd(AdwickAd::createLoaded(response, sandboxImage("ads/globe.png"), sandboxImage("img/url.png")));
        touch(TouchPhase::Began, 40, 20);
        EXPECT_EQ(engine->hasContext(), c.starts);
        // A cancel opens no page, so the engine must be released again before the next case.
        touch(TouchPhase::Cancelled, 40, 20);
        EXPECT_TRUE(released());
        view->removeFromSuperview();
    }
}
