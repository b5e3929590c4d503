/*
 * Tests the behaviour shared by single-ad views. These are the highlight overlay, the pulse
 * animation on the click animation view, and the timed sequence of spinner, restore and
 * re-enabling after a click. The touch history helpers recordTouch, historyValue and touchRecord
 * are tested too. Click sequences are parameterised, and each case lists when the spinner should
 * show and when touches come back. The test samples the view just before and after each of those
 * moments.
 */
#include "AdViewTestSupport.h"

#include "ads/views/AdwickSingleAdView.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ActivityIndicatorView.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

using namespace platform;
using namespace testing_ads;

namespace {

class AdwickSingleAdViewTest : public AdViewTest {};

// Counts how often the exact child pointer occurs among the subviews, so a doubled add shows as 2.
size_t countOf(const View& parent, const std::shared_ptr<View>& child)
{
    return size_t(std::count(parent.subviews().begin(), parent.subviews().end(), child));
}

}  // namespace

TEST_F(AdwickSingleAdViewTest, HighlightOverlayIsAddedOnceAndKeepsItsFirstBounds)
{
    auto view = showAd(loadedTextAd("Highlight"));
    view->setTouched(false);
    EXPECT_FALSE(view->highlightView()) << "untouching an untouched view does nothing";

    view->setTouched(true);
    // Setting true twice must not add the overlay twice.
    view->setTouched(true);
    auto overlay = view->highlightView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(countOf(*view, overlay), 1u);
    EXPECT_EQ(view->subviews().back(), overlay) << "the overlay is topmost";
    EXPECT_FALSE(overlay->isUserInteractionEnabled());
    EXPECT_EQ(overlay->backgroundColor(), Color::fromWhite(0.5f, 0.5f));

    view->setTouched(false);
    EXPECT_EQ(countOf(*view, overlay), 0u);
    view->setFrame({0, 0, 200, 30});
    // The overlay is reused and keeps its first 320 × 48 frame, even though the view is now 200 ×
    // 30.
    view->setTouched(true);
    EXPECT_EQ(view->highlightView(), overlay);
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 48));
}

TEST_F(AdwickSingleAdViewTest, PulseGrowsThenCollapsesAndStaysCollapsed)
{
    auto pulse = AdwickSingleAdView::pulseAnimationWithDelegate({});
    EXPECT_EQ(pulse->keyPath(), "transform");
    EXPECT_EQ(pulse->keyTimes(), (std::vector<double> {0.0, 0.4, 1.0}));
    EXPECT_DOUBLE_EQ(pulse->duration(), 0.5);
    // Kept after completion with a forwards fill, so the icon stays collapsed after 0.5 s.
    EXPECT_FALSE(pulse->isRemovedOnCompletion());
    EXPECT_EQ(pulse->fillMode(), FillMode::Forwards);

    auto view = showAd(loadedTextAd("Pulse"));
    auto icon = view->clickAnimationView();
    ASSERT_TRUE(icon);
    view->animateForClick();
    ASSERT_TRUE(icon->layer().animationForKey(AdwickSingleAdView::pulseAnimationKey));
    auto scaleAt = [&](double seconds) {
        return icon->layer().presentationAt(Clock::shared().now() + seconds).transform.m11;
    };
    EXPECT_NEAR(scaleAt(0.0), 1.0, 1e-4);
    // Key time 0.4 of 0.5 s is 0.2 s, the peak at 1.4.
    EXPECT_NEAR(scaleAt(0.2), 1.4, 1e-4);
    // Halfway from 0.2 s to 0.5 s: 1.4 + (0.001 - 1.4) × 0.5 = 0.7005.
    EXPECT_NEAR(scaleAt(0.35), 0.7005, 1e-3);
    EXPECT_NEAR(scaleAt(0.9), 0.001, 1e-4) << "held collapsed until the restore";
}

// The click sequence against the clock: when the spinner shows, when it
// goes, and when the ad takes touches again, for restores at different
// moments and for a view without a click animation view.
struct ClickSequenceCase {
    const char* name;
    bool withClickAnimationView;
    // The times are seconds after animateForClick; the spinner fields stay empty for a case with
    // no spinner.
    double restoreAt;
    std::optional<double> spinnerFrom;
    std::optional<double> spinnerUntil;
    double enabledAt;
};

void PrintTo(const ClickSequenceCase& c, std::ostream* out) { *out << c.name; }

class ClickSequenceTest : public AdViewTest, public ::testing::WithParamInterface<ClickSequenceCase> {};

TEST_P(ClickSequenceTest, SpinnerAndRestoreFollowTheTimers)
{
    const auto& c = GetParam();
    auto view = showAd(loadedTextAd("Click me"));
    // The icon is captured before it may be detached, so the final transform check works in every
    // case.
    auto icon = view->clickAnimationView();
    if (!c.withClickAnimationView)
        view->setClickAnimationView({});

    // The set sorts and merges the moments, with probes 0.01 s either side of each boundary and a
    // last look at 2 s.
    std::set<double> checkpoints {c.restoreAt, c.enabledAt - 0.01, c.enabledAt + 0.01, 2.0};
    for (auto moment : {c.spinnerFrom, c.spinnerUntil}) {
        if (moment)
            checkpoints.insert({*moment - 0.01, *moment + 0.01});
    }

    view->animateForClick();
    EXPECT_FALSE(view->isUserInteractionEnabled());
    double now = 0;
    for (double checkpoint : checkpoints) {
        advance(checkpoint - now);
        now = checkpoint;
        if (std::abs(now - c.restoreAt) < 1e-9)
            view->restoreAdAfterClickAnimation();
        SCOPED_TRACE(testing::Message() << c.name << " at " << now << " s");

        // The bounds are strict; the probes never land on the boundaries themselves.
        bool spinnerExpected = c.spinnerFrom && now > *c.spinnerFrom && now < *c.spinnerUntil;
        auto spinner = view->spinner();
        EXPECT_EQ(bool(spinner), spinnerExpected);
        if (spinner) {
            EXPECT_EQ(spinner->superview(), view);
            EXPECT_TRUE(spinner->isAnimating());
            EXPECT_EQ(spinner->center(), icon->center()) << "in the pulsing view's place";
            EXPECT_EQ(spinner->style(), ActivityIndicatorView::Style::White);
        }
        bool restored = now > c.enabledAt;
        EXPECT_EQ(view->isUserInteractionEnabled(), restored);
        if (c.withClickAnimationView) {
            EXPECT_EQ(bool(icon->layer().animationForKey(AdwickSingleAdView::pulseAnimationKey)), !restored);
        }
    }
    EXPECT_EQ(std::count_if(view->subviews().begin(), view->subviews().end(),
                  [](const auto& s) { return std::dynamic_pointer_cast<ActivityIndicatorView>(s) != nullptr; }),
        0);
    EXPECT_EQ(icon->layer().presentation().transform, Transform3D::identity()) << "back to its size at once";
}

// With a click animation view, touches return 0.3 s after the later of the restore and the
// spinner's start at 0.8. A restore at 1.0 gives 1.3, and one at 0.2 or 0.65 gives 1.1. Without a
// click animation view there is no spinner, and touches return 0.3 s after the restore.
INSTANTIATE_TEST_SUITE_P(AdwickSingleAdView, ClickSequenceTest,
    ::testing::Values(ClickSequenceCase {"RestoreAfterSpinner", true, 1.0, 0.8, 1.3, 1.3},
        ClickSequenceCase {"RestoreDuringPulse", true, 0.2, 0.8, 1.1, 1.1},
        ClickSequenceCase {"RestoreBeforeSpinner", true, 0.65, 0.8, 1.1, 1.1},
        ClickSequenceCase {"NoClickAnimationViewLate", false, 1.0, std::nullopt, std::nullopt, 1.3},
        ClickSequenceCase {"NoClickAnimationViewEarly", false, 0.1, std::nullopt, std::nullopt, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdwickSingleAdViewTest, SpinnerTakesTheAdsStyle)
{
    // A host delegate whose only job is to ask for the gray spinner.
    struct GrayHost : AdwickDelegate {
        std::string publisherId() override { return "views"; }
        Answer<bool> useGraySpinner() override { return true; }
    };
    auto host = std::make_shared<GrayHost>();
    auto ad = AdwickAd::createLoaded(textAdResponse("Gray"), sandboxImage("ads/globe.png"), sandboxImage("img/url.png"), host);
    auto view = showAd(ad);
    view->animateForClick();
    // Just past the spinner's start at 0.8 s.
    advance(0.81);
    ASSERT_TRUE(view->spinner());
    EXPECT_EQ(view->spinner()->style(), ActivityIndicatorView::Style::Gray);
    view->restoreAdAfterClickAnimation();
    // 0.31 s after the restore passes the 0.3 s it takes the spinner to go.
    advance(0.31);
    EXPECT_FALSE(view->spinner());
}

TEST_F(AdwickSingleAdViewTest, ClickPulseAtItsMidpointMatchesReference)
{
    auto view = showAd(loadedTextAd("Ringtones and sounds, free"));
    view->animateForClick();
    // Halfway through the 0.5 s pulse.
    advance(0.25);
    auto image = Compositor::snapshot(*banner, 2, Clock::shared().now());
    ASSERT_TRUE(image);
    EXPECT_TRUE(testing_support::matchesReference(*image, "tests/ads/reference", "click-pulse-midpoint-2x", 12));
}

TEST_F(AdwickSingleAdViewTest, RecordTouchCreatesTheListOnceThenAppends)
{
    auto view = showAd(loadedTextAd("Records"));
    // The touch is given in window coordinates and recorded in the view's: (151.5, 30.49) becomes
    // 152,30.
    auto touch = Touch::create(window, view, Point(151.5f, bannerTop + 30.49f), Clock::shared().now(), 1);

    std::optional<AdwickSingleAdView::History> history;
    // With an empty optional, the first call creates the list and returns a reference into it.
    auto& created = AdwickSingleAdView::recordTouch(*touch, false, *view, 0, history);
    ASSERT_TRUE(history);
    EXPECT_EQ(&created, &*history);
    EXPECT_EQ(created, (AdwickSingleAdView::History {"0,152,30,0.000000"})) << "in the recording view's coordinates";

    // The second argument sets the phase digit (true gives 1), and the time is written with six
    // decimals.
    auto& appended = AdwickSingleAdView::recordTouch(*touch, true, *view, 2.418307, history);
    EXPECT_EQ(&appended, &created) << "the same list, one record longer";
    EXPECT_EQ(appended, (AdwickSingleAdView::History {"0,152,30,0.000000", "1,152,30,2.418307"}));

    EXPECT_EQ(AdwickSingleAdView::historyValue(appended),
        Value::array({"0,152,30,0.000000", "1,152,30,2.418307"}));
}

TEST(AdwickSingleAdViewRecordTest, TouchRecordsPrintAsTheFormatSays)
{
    struct Case {
        bool end;
        Point location;
        double time;
        const char* expected;
    } cases[] = {
        {true, {152, 31}, 2.418307, "1,152,31,2.418307"},
        {false, {151.5f, 30.49f}, 0, "0,152,30,0.000000"},
        {false, {2.5f, 0.5f}, 5.03125, "0,2,0,5.031250"},  // halves round to even
        {true, {-0.4f, 319.5f}, 1e-7, "1,-0,320,0.000000"},
        {false, {12.0f, 47.999f}, 86400.25, "0,12,48,86400.250000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdwickSingleAdView::touchRecord(c.end, c.location, c.time), c.expected);
}
