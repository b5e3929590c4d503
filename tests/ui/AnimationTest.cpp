/*
 * Tests the animation timing model and its effect on layers. It covers named timing curves, how an
 * animation maps its parent's time to local time, group durations, and keyframe playback through a
 * layer's presentation values. It also covers the order of delegate start and stop callbacks,
 * transactions that give animations one shared begin time, and that odd key paths, mismatched
 * values and extreme timing numbers never crash. The fixture holds a ManualClockScope for each
 * test's lifetime and keeps its clock so a test can advance time directly. Elsewhere, time moves
 * by running the main run loop for set spans.
 */
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    testing_support::ManualClockScope clockScope;
    std::shared_ptr<ManualClock> clock = clockScope.pointer();
};

struct RecordingDelegate : AnimationDelegate {
    // Non-owning pointer to the test's log, which must outlive every animation that holds this
    // delegate.
    std::vector<std::string>* log;
    std::string name;
    RecordingDelegate(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void animationDidStart(Animation&) override { log->push_back(name + " start"); }
    // finished false is written as cut, so removal before the end shows up as "<name> cut".
    void animationDidStop(Animation&, bool finished) override { log->push_back(name + (finished ? " done" : " cut")); }
};

}  // namespace

TEST(TimingFunctionTest, NamedCurvesAreCubicBeziers)
{
    struct Case {
        std::string_view name;
        double at25, at50, at75;
    } cases[] = {
        {TimingFunction::Linear, 0.25, 0.5, 0.75},
        {TimingFunction::EaseIn, 0.0934, 0.3153, 0.6218},
        {TimingFunction::EaseOut, 0.3782, 0.6847, 0.9066},
        {TimingFunction::EaseInEaseOut, 0.1291, 0.5, 0.8709},
    };
    // EaseOut mirrors EaseIn (0.3782 = 1 - 0.6218) and EaseInEaseOut is symmetric about 0.5;
    // inputs below 0 or NaN clamp to 0.
    for (const auto& c : cases) {
        auto f = TimingFunction::named(c.name);
        EXPECT_EQ(f->name(), c.name);
        EXPECT_NEAR(f->solve(0.25), c.at25, 1e-3) << c.name;
        EXPECT_NEAR(f->solve(0.5), c.at50, 1e-3) << c.name;
        EXPECT_NEAR(f->solve(0.75), c.at75, 1e-3) << c.name;
        EXPECT_EQ(f->solve(0), 0);
        EXPECT_EQ(f->solve(1), 1);
        EXPECT_EQ(f->solve(-3), 0);
        EXPECT_EQ(f->solve(std::nan("")), 0);
    }
    EXPECT_EQ(TimingFunction::named("bogus")->name(), TimingFunction::Linear);
}

TEST(MediaTimingTest, LocalTimeFollowsTheTimingModel)
{
    struct Case {
        const char* what;
        double begin, offset, duration;
        float repeat;
        bool reverses;
        float speed;
        FillMode fill;
        double parentTime;
        std::optional<double> expected;
    } cases[] = {
        {"plain middle", 0, 0, 2, 0, false, 1, FillMode::Removed, 0.5, 0.5},
        {"before begin", 1, 0, 2, 0, false, 1, FillMode::Removed, 0.5, std::nullopt},
        {"before begin, backwards fill", 1, 0, 2, 0, false, 1, FillMode::Backwards, 0.5, 0.0},
        {"after end", 0, 0, 2, 0, false, 1, FillMode::Removed, 2.5, std::nullopt},
        {"after end, forwards fill", 0, 0, 2, 0, false, 1, FillMode::Forwards, 2.5, 2.0},
        {"after end, both", 0, 0, 2, 0, false, 1, FillMode::Both, 9, 2.0},
        {"second repeat", 0, 0, 2, 3, false, 1, FillMode::Removed, 3, 1.0},
        {"autoreverse way back", 0, 0, 2, 0, true, 1, FillMode::Removed, 3.5, 0.5},
        {"autoreverse ends at start", 0, 0, 2, 0, true, 1, FillMode::Forwards, 5, 0.0},
        {"double speed", 0, 0, 2, 0, false, 2, FillMode::Removed, 0.5, 1.0},
        {"time offset wraps", 0, 1.5, 2, 0, false, 1, FillMode::Removed, 1, 0.5},
        {"zero duration is the default", 0, 0, 0, 0, false, 1, FillMode::Removed, 0.1, 0.1},
        {"negative speed plays backwards", 0, 0, 2, 0, false, -1, FillMode::Removed, 0.5, 1.5},
        {"zero speed freezes at offset", 0, 0.5, 2, 0, false, 0, FillMode::Removed, 100, 0.5},
        {"fractional repeat holds part way", 0, 0, 2, 1.5f, false, 1, FillMode::Forwards, 10, 1.0},
        {"infinite repeat", 0, 0, 2, std::numeric_limits<float>::infinity(), false, 1, FillMode::Removed, 101, 1.0},
    };
    // Worked cases: a 2 s duration at parent time 3 is 1 s into the second repeat. Autoreversing
    // runs forward to 2 and back, so 3.5 maps to 4 - 3.5 = 0.5. Speed 2 maps 0.5 to 1.0, and an
    // offset of 1.5 at time 1 gives 2.5, wrapped to 0.5. Speed -1 maps 0.5 to 2 - 0.5 = 1.5. A
    // repeat count of 1.5 ends 1 s into the second cycle, where forwards fill holds it.
    for (const auto& c : cases) {
        auto a = BasicAnimation::create("opacity");
        a->setBeginTime(c.begin);
        a->setTimeOffset(c.offset);
        a->setDuration(c.duration);
        a->setRepeatCount(c.repeat);
        a->setAutoreverses(c.reverses);
        a->setSpeed(c.speed);
        a->setFillMode(c.fill);
        auto t = a->localTime(c.parentTime);
        // ASSERT stops the whole test at the first case whose presence of a local time differs,
        // since the comparison below dereferences both.
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.what;
        if (t) {
            EXPECT_NEAR(*t, *c.expected, 1e-9) << c.what;
        }
    }
}

TEST(MediaTimingTest, GroupLastsUntilItsLatestMemberEnds)
{
    auto first = BasicAnimation::create("opacity");
    first->setDuration(1);
    auto second = BasicAnimation::create("position.x");
    second->setDuration(2);
    second->setBeginTime(1);
    auto third = BasicAnimation::create("opacity");
    third->setDuration(2);
    third->setRepeatCount(3);
    third->setSpeed(2);
    auto group = AnimationGroup::create({first, second});
    // first ends at 1 and second runs from 1 to 3, so the group lasts 3.
    EXPECT_DOUBLE_EQ(group->effectiveDuration(), 3.0);
    group->setAnimations({third});
    // third plays 3 repeats of 2 s at double speed, 3 s; autoreversing doubles that to 6, and an
    // explicit group duration of 5 overrides both.
    EXPECT_DOUBLE_EQ(group->effectiveDuration(), 3.0);
    third->setAutoreverses(true);
    EXPECT_DOUBLE_EQ(group->effectiveDuration(), 6.0);
    group->setDuration(5);
    EXPECT_DOUBLE_EQ(group->effectiveDuration(), 5.0);
    EXPECT_DOUBLE_EQ(AnimationGroup::create()->effectiveDuration(), Animation::DefaultDuration);
}

TEST_F(AnimationTest, PulseWithForwardsFillStaysCollapsedUntilRemoved)
{
    auto pulse = KeyframeAnimation::create("transform",
        {Transform3D::identity(), Transform3D::makeScale(1.4f, 1.4f, 1), Transform3D::makeScale(0.001f, 0.001f, 1)});
    // Over 0.5 s these key times put the 1.4 scale at 0.2 s and the collapse to 0.001 at 0.5 s.
    pulse->setKeyTimes({0.0, 0.4, 1.0});
    pulse->setDuration(0.5);
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(FillMode::Forwards);
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingDelegate>(&log, "pulse");
    pulse->setDelegate(delegate);

    auto layer = Layer::create();
    layer->setBounds({0, 0, 40, 40});
    layer->addAnimation(pulse, "AdwickPulseAnimation");
    // m11 is the x scale of a pure scale transform.
    auto scaleX = [&] { return layer->presentation().transform.m11; };

    EXPECT_FLOAT_EQ(scaleX(), 1.0f);
    RunLoop::main().runFor(0.1);
    // At 0.1 s, half way through the first segment: 1 + 0.5 * 0.4 = 1.2.
    EXPECT_NEAR(scaleX(), 1.2f, 1e-4);
    RunLoop::main().runFor(0.1);
    EXPECT_NEAR(scaleX(), 1.4f, 1e-4);
    RunLoop::main().runFor(0.15);
    // At 0.35 s, half way through the segment from 0.2 to 0.5: 1.4 + 0.5 * (0.001 - 1.4) = 0.7005.
    EXPECT_NEAR(scaleX(), 0.7005f, 1e-3);
    EXPECT_EQ(log, (std::vector<std::string> {"pulse start"}));
    RunLoop::main().runFor(0.15);
    EXPECT_EQ(log, (std::vector<std::string> {"pulse start", "pulse done"}));
    RunLoop::main().runFor(10);
    // Forwards fill with removedOnCompletion off keeps the final value in the presentation, while
    // the model transform stays identity and the animation stays attached.
    EXPECT_NEAR(scaleX(), 0.001f, 1e-6);
    EXPECT_EQ(layer->model().transform, Transform3D::identity());
    ASSERT_TRUE(layer->animationForKey("AdwickPulseAnimation"));

    layer->removeAnimation("AdwickPulseAnimation");
    // Removing it shows the model value again at once.
    EXPECT_FLOAT_EQ(scaleX(), 1.0f);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log.size(), 2u) << "a finished animation reports its stop once";
}

TEST_F(AnimationTest, StopCallbacksArriveInEndOrderAndRemovalReportsUnfinished)
{
    std::vector<std::string> log;
    auto layer = Layer::create();
    auto add = [&](const std::string& name, double duration, const std::string& key) {
        auto delegate = std::make_shared<RecordingDelegate>(&log, name);
        auto a = BasicAnimation::create("opacity", 0.0, 1.0);
        a->setDuration(duration);
        a->setDelegate(delegate);
        layer->addAnimation(a, key);
        return delegate;
    };
    // The three animations with an empty key coexist, while the one under "k" is replaced by the
    // next addition with that key.
    auto slow = add("slow", 1.0, "");
    auto fast = add("fast", 0.5, "");
    auto same = add("same", 0.5, "");
    auto cut = add("cut", 0.7, "k");
    // Running until idle delivers the start callbacks, which are then cleared so only later events
    // are compared.
    RunLoop::main().runUntilIdle();
    log.clear();
    auto replacing = add("replacing", 0.2, "k");
    RunLoop::main().runFor(2);
    // Replacing cuts the old "k" animation before the new one starts. Stops then follow end times
    // 0.2, 0.5, 0.5 and 1.0, with the two 0.5 s animations in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string> {"cut cut", "replacing start", "replacing done", "fast done", "same done", "slow done"}));
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(AnimationTest, TransactionSharesBeginTimeAndRunsCompletion)
{
    auto a = Layer::create();
    auto b = Layer::create();
    bool completed = false;
    Transaction::begin();
    Transaction::setCompletionBlock([&] { completed = true; });
    a->addAnimation(BasicAnimation::create("opacity", 0.0, 1.0));
    clock->advance(0.1);  // adding took a while: the second still starts with the first
    b->addAnimation(BasicAnimation::create("opacity", 0.0, 1.0));
    Transaction::commit();
    EXPECT_FLOAT_EQ(a->presentation().opacity, b->presentation().opacity);
    // Both layers show the same opacity, and it already counts the 0.1 s that passed after the
    // first addition, so the shared begin time predates the clock advance.
    EXPECT_NEAR(a->presentation().opacity, 0.4f, 1e-5);
    EXPECT_FALSE(completed);
    RunLoop::main().runFor(0.5);
    EXPECT_TRUE(completed);
}

TEST_F(AnimationTest, KeyPathsAndBadValuesNeverCrash)
{
    auto layer = Layer::create();
    layer->setPosition({10, 20});
    layer->setBounds({0, 0, 100, 50});
    struct Case {
        const char* keyPath;
        AnimationValue from, to;
        std::function<bool(const LayerProperties&)> check;
    } cases[] = {
        {"position.x", 0.0, 100.0, [](auto& p) { return p.position.x == 50 && p.position.y == 20; }},
        {"position", Point(0, 0), Point(20, 40), [](auto& p) { return p.position == Point(10, 20 + 0); }},
        {"bounds.size", Size(0, 0), Size(20, 40), [](auto& p) { return p.bounds.size == Size(10, 20); }},
        // Turns interpolate as turns: half way to a quarter turn is an eighth, not a shrunk matrix.
        {"transform", Transform3D::identity(), Transform3D::makeRotation(M_PI / 2, 0, 0, 1),
            [](auto& p) { return std::fabs(p.transform.m11 - M_SQRT1_2) < 1e-4 && std::fabs(std::fabs(p.transform.m12) - M_SQRT1_2) < 1e-4; }},
        {"transform.scale", 1.0, 3.0, [](auto& p) { return std::fabs(p.transform.m11 - 2) < 1e-5 && std::fabs(p.transform.m22 - 2) < 1e-5; }},
        {"transform.rotation.z", 0.0, M_PI, [](auto& p) { return std::fabs(p.transform.m12 - 1) < 1e-5; }},
        {"transform.translation.y", 0.0, 8.0, [](auto& p) { return p.transform.m42 == 4; }},
        {"backgroundColor", Color(0, 0, 0, 1), Color(1, 1, 1, 1), [](auto& p) { return std::fabs(p.backgroundColor.red - 0.5f) < 1e-5; }},
        {"opacity", Rect(0, 0, 1, 1), Rect(1, 1, 1, 1), [](auto& p) { return p.opacity == 1; }},
        {"opacity", 0.0, Point(1, 1), [](auto& p) { return p.opacity == 1; }},
        {"opacity", 0.0, std::nan(""), [](auto& p) { return p.opacity == 1; }},
        {"position", 3.0, 4.0, [](auto& p) { return p.position == Point(10, 20); }},
        {"anchorPoint", Point(0, 0), Point(0, 1), [](auto& p) { return p.anchorPoint == Point(0, 0.5f); }},
        {"anchorPoint.y", 0.0, 0.5, [](auto& p) { return p.anchorPoint == Point(0.5f, 0.25f); }},
        {"bounds.origin.x", 0.0, 20.0, [](auto& p) { return p.bounds == Rect(10, 0, 100, 50); }},
        {"bounds.origin.y", Point(0, 0), Point(1, 1), [](auto& p) { return p.bounds == Rect(0, 0, 100, 50); }},
        {"hidden", 0.0, 0.9, [](auto& p) { return !p.hidden; }},
        {"hidden", 0.0, 1.0, [](auto& p) { return p.hidden; }},
        {"cornerRadius", 0.0, 1.0, [](auto& p) { return p.opacity == 1 && p.position == Point(10, 20); }},
        {"", 0.0, 1.0, [](auto& p) { return p.opacity == 1; }},
    };
    // Each case samples half way through a 1 s animation. position.x from 0 to 100 gives 50, a
    // quarter turn gives an eighth with m11 = cos 45°, and scale 1 to 3 gives 2. rotation.z to π
    // gives m12 = sin(π/2) = 1, and translation.y to 8 gives m42 = 4. Mismatched types, NaN,
    // unknown or empty key paths leave the model values, opacity 1 and position (10, 20). A hidden
    // value of 0.45 reads as shown and 0.5 as hidden.
    for (const auto& c : cases) {
        auto a = BasicAnimation::create(c.keyPath, c.from, c.to);
        a->setDuration(1);
        layer->addAnimation(a, "k");
        RunLoop::main().runFor(0.5);
        auto p = layer->presentation();
        EXPECT_TRUE(c.check(p)) << c.keyPath;
        EXPECT_EQ(layer->animationForKey("k")->clone() != nullptr, true);
        // Clearing between cases keeps each check about a single animation.
        layer->removeAllAnimations();
    }
}

TEST_F(AnimationTest, ExtremeTimingValuesNeverCrashOrHang)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Every timing setter below gets zero, negative, huge, infinite and NaN values in turn.
    const double values[] = {0, -1, 1e300, -1e300, inf, -inf, nan};
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingDelegate>(&log, "x");
    int added = 0;
    for (double v : values) {
        auto basic = BasicAnimation::create("opacity", 0.0, 1.0);
        basic->setBeginTime(v);
        basic->setTimeOffset(v);
        basic->setDuration(v);
        basic->setRepeatCount(float(v));
        basic->setSpeed(float(v));
        basic->setDelegate(delegate);
        // The keyframes mix value types and use key times that include NaN and 2; the timing
        // functions include a null and a curve built from v, and the group also holds a null
        // member.
        auto keyframes = KeyframeAnimation::create("position", {Point(0, 0), 3.0, Rect(), Point(1, 1)});
        keyframes->setKeyTimes({0, nan, 0.5, 2});
        keyframes->setTimingFunctions({nullptr, TimingFunction::create(v, v, v, v)});
        keyframes->setDuration(v);
        auto group = AnimationGroup::create({basic, keyframes, nullptr});
        group->setSpeed(float(v));
        group->setTimeOffset(v);
        // Seven values times three animations; the basic and keyframe animations are each added
        // alone and also inside that value's group.
        for (const auto& animation : std::initializer_list<std::shared_ptr<Animation>> {basic, keyframes, group}) {
            layer->addAnimation(animation);
            ++added;
        }
    }
    for (int i = 0; i < 5; ++i) {
        RunLoop::main().runFor(0.3);
        auto p = layer->presentation();
        EXPECT_TRUE(std::isfinite(p.opacity));
        EXPECT_TRUE(std::isfinite(p.position.x));
    }
    // Releasing the layer and draining the run loop lets any outstanding stop callbacks arrive
    // before they are counted.
    layer.reset();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s != "x start"; }), std::ssize(values))
        << "each basic animation added on its own stops once; members of a group report nothing";
}
