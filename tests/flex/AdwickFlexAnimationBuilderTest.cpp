/*
 * Tests AdwickFlexAnimationBuilder, which turns a markup array of animation members ("B" basic,
 * "K" keyframe) and optional group properties into an AnimationGroup. The tests cover defaults and
 * timing keys, and a group duration worked out from each member's begin time, offset, duration,
 * repeat count and speed. They also cover the checks that drop bad members or return no group at
 * all, caps on list sizes, keyframe values and curves, and playback of a built group on a layer
 * under a manual clock.
 */
#include "ads/flex/AdwickFlexAnimationBuilder.h"

#include "platform/ui/Layer.h"

#include "FlexMarkup.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;
using Builder = AdwickFlexAnimationBuilder;
using testing_support::markup;

namespace {

// Parses both JSON strings. A pointer to the properties is passed only when some were given, so
// nullptr means the group has no properties of its own.
std::shared_ptr<AnimationGroup> group(const char* members, const char* properties = nullptr)
{
    Value array = markup(members);
    Value props = properties ? markup(properties) : Value();
    return Builder::animationGroupFromArray(array, properties ? &props : nullptr);
}

}  // namespace

TEST(AdwickFlexAnimationBuilderTest, BasicMemberWithEveryDefault)
{
    // A bare member animates from 0 to 1, linearly, over 0.25 s, once, at speed 1, and is removed
    // on completion. The group takes the same timing.
    auto g = group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->animations().size(), 1u);
    auto* basic = dynamic_cast<BasicAnimation*>(g->animations()[0].get());
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->keyPath(), "opacity");
    EXPECT_EQ(basic->fromValue(), AnimationValue(0.0));
    EXPECT_EQ(basic->toValue(), AnimationValue(1.0));
    EXPECT_EQ(basic->timingFunction()->name(), TimingFunction::Linear);
    EXPECT_EQ(basic->duration(), 0.25);
    EXPECT_EQ(basic->beginTime(), 0);
    EXPECT_EQ(basic->timeOffset(), 0);
    EXPECT_EQ(basic->repeatCount(), 1);
    EXPECT_EQ(basic->speed(), 1);
    EXPECT_FALSE(basic->autoreverses());
    EXPECT_TRUE(basic->isRemovedOnCompletion());
    EXPECT_EQ(basic->fillMode(), FillMode::Removed);

    EXPECT_EQ(g->duration(), 0.25);
    EXPECT_EQ(g->beginTime(), 0);
    EXPECT_EQ(g->repeatCount(), 1);
    EXPECT_EQ(g->speed(), 1);
    EXPECT_TRUE(g->isRemovedOnCompletion());
    EXPECT_EQ(g->fillMode(), FillMode::Removed);
}

TEST(AdwickFlexAnimationBuilderTest, MembersCarryEveryTimingKey)
{
    // "tf" "io" selects ease-in-ease-out, the string "yes" turns on autoreverse, "roc" 0 keeps the
    // animation after completion, and "fm" "fb" selects both fill modes.
    auto g = group(R"([{"t": "B", "kp": "position", "vt": "P", "fv": [1, 2], "tv": [3, 4], "tf": "io",
                        "bt": 0.5, "to": 0.125, "rc": 2, "d": 1.5, "ar": "yes", "roc": 0, "fm": "fb", "s": 2}])");
    ASSERT_TRUE(g);
    const auto& m = *dynamic_cast<BasicAnimation*>(g->animations()[0].get());
    EXPECT_EQ(m.fromValue(), AnimationValue(Point(1, 2)));
    EXPECT_EQ(m.toValue(), AnimationValue(Point(3, 4)));
    EXPECT_EQ(m.timingFunction()->name(), TimingFunction::EaseInEaseOut);
    EXPECT_EQ(m.beginTime(), 0.5);
    EXPECT_EQ(m.timeOffset(), 0.125);
    EXPECT_EQ(m.repeatCount(), 2);
    EXPECT_EQ(m.duration(), 1.5);
    EXPECT_TRUE(m.autoreverses());
    EXPECT_FALSE(m.isRemovedOnCompletion());
    EXPECT_EQ(m.fillMode(), FillMode::Both);
    EXPECT_EQ(m.speed(), 2);
    // (0.5 + 0.125 + 1.5 × 2) ÷ 2
    EXPECT_EQ(g->duration(), 1.8125);
}

TEST(AdwickFlexAnimationBuilderTest, GroupDurationCountsTheMembersOwnTiming)
{
    struct Case {
        const char* what;
        const char* members;
        const char* properties;
        double duration;
    } cases[] = {
        {"one default member", R"([{"t": "B", "kp": "opacity", "vt": "F"}])", nullptr, 0.25},
        {"second starts later", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1},
                                    {"t": "B", "kp": "opacity", "vt": "F", "d": 2, "bt": 1}])", nullptr, 3},
        {"repeat and speed", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 3, "s": 2}])", nullptr, 3},
        {"autoreverse does not count", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 3, "s": 2, "ar": true}])",
         nullptr, 3},
        {"group duration overrides", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "rc": 3, "s": 2}])",
         R"({"d": 5})", 5},
        {"group properties not a dictionary", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2}])", R"([5])", 2},
        {"latest member wins whatever the order", R"([{"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "d": 4},
                                                      {"t": "B", "kp": "opacity", "vt": "F", "d": 1}])", nullptr, 4},
        {"negative speed ends before zero", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2, "s": -1}])", nullptr, 0},
        {"a zero duration counts as zero", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 0, "bt": 0.5}])", nullptr, 0.5},
        {"a negative duration reads as absent", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": -3}])", nullptr, 0.25},
        {"an infinite duration reads as absent", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1e999}])", nullptr, 0.25},
        {"a duration beyond a float reads as absent", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1e300}])", nullptr, 0.25},
        {"an infinite group duration reads as absent", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2}])",
         R"({"d": 1e999})", 2},
        {"a negative group duration reads as absent", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 2}])",
         R"({"d": -1})", 2},
        {"a day exactly is kept", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 86400}])", nullptr, 86400},
        {"a member beyond a day is dropped", R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 86401},
                                               {"t": "B", "kp": "opacity", "vt": "F", "d": 2}])", nullptr, 2},
    };
    // The group lasts until its latest member ends, at (begin + offset + duration × repeats) ÷
    // speed. For example, d 2, rc 3, s 2 gives 3. Autoreverse adds nothing here. A negative speed
    // clamps the end at 0. A negative, infinite or float-overflowing "d" reads as absent (0.25). A
    // valid group "d" overrides, and a member longer than 86400 s is dropped.
    for (const auto& c : cases) {
        auto g = group(c.members, c.properties);
        ASSERT_TRUE(g) << c.what;
        EXPECT_FLOAT_EQ(g->duration(), c.duration) << c.what;
    }
}

TEST(AdwickFlexAnimationBuilderTest, GroupPropertiesAreApplied)
{
    // Each key maps to its group field. "ar" 1 counts as true, and "fm" "f" selects forwards fill.
    auto g = group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])",
                   R"({"bt": 1, "to": 0.5, "rc": 2, "ar": 1, "roc": false, "fm": "f", "s": 0.5})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->beginTime(), 1);
    EXPECT_EQ(g->timeOffset(), 0.5);
    EXPECT_EQ(g->repeatCount(), 2);
    EXPECT_TRUE(g->autoreverses());
    EXPECT_FALSE(g->isRemovedOnCompletion());
    EXPECT_EQ(g->fillMode(), FillMode::Forwards);
    EXPECT_EQ(g->speed(), 0.5);
    // With no group "d", the duration still comes from the single member's 0.25 s.
    EXPECT_EQ(g->duration(), 0.25);
}

TEST(AdwickFlexAnimationBuilderTest, MembersThatFailTheirChecksAreDropped)
{
    struct Case {
        const char* what;
        const char* member;
        bool built;
    } cases[] = {
        {"basic without key path", R"({"t": "B", "vt": "F"})", false},
        {"basic with a numeric key path", R"({"t": "B", "kp": 1, "vt": "F"})", false},
        {"basic without value type", R"({"t": "B", "kp": "opacity"})", false},
        {"basic with an unknown value type", R"({"t": "B", "kp": "opacity", "vt": "X"})", true},
        {"unknown kind", R"({"t": "Z", "kp": "opacity", "vt": "F"})", false},
        {"kind not a string", R"({"t": 1, "kp": "opacity", "vt": "F"})", false},
        {"not a dictionary", R"("B")", false},
        {"three values, key times 0, 0.5, 1", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 0.5, 1]})", true},
        {"key times starting at 0.1", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0.1, 0.5, 1]})", false},
        {"key times ending at 0.9", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 0.5, 0.9]})", false},
        {"two key times for three values", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 1]})", false},
        {"a key time that is a string", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, "0.5", 1]})", false},
        {"an infinite key time", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "kt": [0, 1e999, 1]})", false},
        {"key times not an array", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": 1})", false},
        {"key times null", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": null})", false},
        {"empty key times", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [], "kt": []})", false},
        {"empty key times with values", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": []})", false},
        {"two codes for three values", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": ["i", "o"]})", true},
        {"three codes for three values", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": ["i", "o", "l"]})", false},
        {"a code that is not a string", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1, 0], "tfs": ["i", 1]})", false},
        {"unknown codes are linear, not dropped", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "tfs": ["zz"]})", true},
        {"keyframe without values", R"({"t": "K", "kp": "opacity", "vt": "F"})", false},
        {"keyframe values not an array", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": {}})", false},
        {"keyframe without key path", R"({"t": "K", "vt": "F", "vs": [0, 1]})", false},
        {"empty keyframe list", R"({"t": "K", "kp": "opacity", "vt": "F", "vs": []})", true},
        {"zero speed never ends", R"({"t": "B", "kp": "opacity", "vt": "F", "s": 0})", false},
        {"tiny speed ends after a day", R"({"t": "B", "kp": "opacity", "vt": "F", "s": 1e-9})", false},
        {"astronomic repeat count", R"({"t": "B", "kp": "opacity", "vt": "F", "rc": 1e30})", false},
        {"repeat total beyond a day", R"({"t": "B", "kp": "opacity", "vt": "F", "d": 1, "rc": 50000, "ar": true})", false},
        {"repeat total within a day", R"({"t": "B", "kp": "opacity", "vt": "F", "d": 1, "rc": 50000})", true},
        {"begin time beyond a day", R"({"t": "B", "kp": "opacity", "vt": "F", "bt": 1e9})", false},
        {"time offset beyond a day", R"({"t": "B", "kp": "opacity", "vt": "F", "to": -1e9})", false},
        {"NaN-like repeat count reads as absent", R"({"t": "B", "kp": "opacity", "vt": "F", "rc": 1e999})", true},
    };
    // A member is dropped when any of these hold: its kind or key path is missing or not a string;
    // its key times do not start at 0 and end at 1, are not finite numbers, or do not match the
    // values in count; it has as many curve codes as values; or its speed or repeat total would
    // run past a day. An unknown "vt" or curve code still builds. With "ar", d 1 × rc 50000
    // doubles to 100000 s and is dropped, while without "ar" it is kept.
    for (const auto& c : cases) {
        auto g = group(("[" + std::string(c.member) + "]").c_str());
        EXPECT_EQ(bool(g), c.built) << c.what;
        // A dropped member leaves the others alone.
        auto mixed = group(("[" + std::string(c.member) + R"(, {"t": "B", "kp": "opacity", "vt": "F"}])").c_str());
        ASSERT_TRUE(mixed) << c.what;
        EXPECT_EQ(mixed->animations().size(), c.built ? 2u : 1u) << c.what;
    }
}

TEST(AdwickFlexAnimationBuilderTest, GroupsWithoutMembersOrBeyondTheCapsAreNil)
{
    // No group comes back when no member survives, when the group's own "d", "rc" or "s" breaks a
    // cap, when the input is not an array, or when there are more than MaximumMembers members.
    // "rc" 1000 with "ar" stays within a day: 1000 × 2 × 0.25 = 500 s.
    EXPECT_FALSE(group("[]"));
    EXPECT_FALSE(group(R"([1, "B", null, {}])"));
    EXPECT_FALSE(group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])", R"({"d": 1e6})"));
    EXPECT_FALSE(group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])", R"({"rc": 1e6})"));
    EXPECT_FALSE(group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])", R"({"s": 0})"));
    EXPECT_TRUE(group(R"([{"t": "B", "kp": "opacity", "vt": "F"}])", R"({"rc": 1000, "ar": true})"));
    Value notAnArray = markup(R"({"t": "B", "kp": "opacity", "vt": "F"})");
    EXPECT_FALSE(Builder::animationGroupFromArray(notAnArray, nullptr));

    std::string many = "[";
    for (size_t i = 0; i <= Builder::MaximumMembers; ++i)
        many += std::string(i ? "," : "") + R"({"t": "B", "kp": "opacity", "vt": "F"})";
    EXPECT_FALSE(group((many + "]").c_str()));
}

TEST(AdwickFlexAnimationBuilderTest, KeyframeValuesKeyTimesAndCurves)
{
    // For "R" values, the string "wide" and the three-number array both become empty rects. Two
    // curves for three values are kept, with the unknown code "nope" read as linear.
    auto g = group(R"([{"t": "K", "kp": "bounds", "vt": "R", "vs": [[0, 0, 10, 20], "wide", [1, 2, 3]],
                        "kt": [0, 0.25, 1], "tfs": ["io", "nope"]}])");
    ASSERT_TRUE(g);
    const auto& k = *dynamic_cast<KeyframeAnimation*>(g->animations()[0].get());
    EXPECT_EQ(k.keyPath(), "bounds");
    ASSERT_EQ(k.values().size(), 3u);
    EXPECT_EQ(k.values()[0], AnimationValue(Rect(0, 0, 10, 20)));
    EXPECT_EQ(k.values()[1], AnimationValue(Rect()));
    EXPECT_EQ(k.values()[2], AnimationValue(Rect()));
    EXPECT_EQ(k.keyTimes(), (std::vector<double> {0, 0.25, 1}));
    ASSERT_EQ(k.timingFunctions().size(), 2u);
    EXPECT_EQ(k.timingFunctions()[0]->name(), TimingFunction::EaseInEaseOut);
    EXPECT_EQ(k.timingFunctions()[1]->name(), TimingFunction::Linear);

    // Values of an unknown type are left out.
    auto unknown = group(R"([{"t": "K", "kp": "opacity", "vt": "Q", "vs": [1, 2]}])");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(dynamic_cast<KeyframeAnimation*>(unknown->animations()[0].get())->values().empty());
}

TEST(AdwickFlexAnimationBuilderTest, HugeListsAreRejectedWithoutReadingThem)
{
    // A million key times against only two values must be refused outright.
    std::vector<Value> million(1'000'000, Value(0.5));
    million.front() = Value(0);
    million.back() = Value(1);
    Value keyTimes = Value::array(std::move(million));
    Value values = Value::array({Value(0), Value(1)});
    Value member = Value::dictionary({{"t", "K"}, {"kp", "opacity"}, {"vt", "F"}, {"vs", values}, {"kt", keyTimes}});
    EXPECT_FALSE(Builder::keyframeAnimationFromDictionary(member));

    // A million values with the "vt" "T3" are refused. Exactly MaximumKeyframes values with no key
    // times still build.
    Value manyValues = Value::dictionary({{"t", "K"}, {"kp", "opacity"}, {"vt", "T3"}, {"vs", keyTimes}});
    EXPECT_FALSE(Builder::keyframeAnimationFromDictionary(manyValues));
    std::vector<Value> most(Builder::MaximumKeyframes, Value(0.5));
    Value atCap = Value::dictionary({{"t", "K"}, {"kp", "opacity"}, {"vt", "F"}, {"vs", Value::array(std::move(most))}});
    EXPECT_TRUE(Builder::keyframeAnimationFromDictionary(atCap));
}

TEST(AdwickFlexAnimationBuilderTest, BuiltGroupsPlayOnALayer)
{
    // The clock moves only when advanced, so each presentation value below is read at an exact
    // time.
    testing_support::ManualClockScope clockScope;
    auto layer = Layer::create();
    auto g = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1},
                       {"t": "K", "kp": "position", "vt": "P", "vs": [[0, 0], [100, 0], [100, 50]], "kt": [0, 0.5, 1],
                        "d": 2, "bt": 1}])");
    ASSERT_TRUE(g);
    layer->addAnimation(g, "flex");
    clockScope.clock().advance(0.5);
    // At 0.5 s the one-second opacity member is halfway. The keyframe member begins at 1 s, so
    // position is still the layer's own (0, 0).
    EXPECT_FLOAT_EQ(layer->presentation().opacity, 0.5f);
    EXPECT_EQ(layer->presentation().position, Point(0, 0));
    clockScope.clock().advance(1.0);  // 1.5 s: the keyframe member is a quarter in
    EXPECT_EQ(layer->presentation().opacity, 1.0f);
    // At 1.5 s the keyframe member is 0.25 into its key times, halfway from (0, 0) to (100, 0).
    EXPECT_EQ(layer->presentation().position, Point(50, 0));
    clockScope.clock().advance(1.0);  // 2.5 s: three quarters
    // At 2.5 s it is 0.75 in, halfway from (100, 0) to (100, 50).
    EXPECT_EQ(layer->presentation().position, Point(100, 25));
    clockScope.clock().advance(1.0);  // past the group's 3 s
    // The group ends at 3 s (begin 1 plus duration 2) and is removed, so position returns to (0,
    // 0).
    EXPECT_EQ(layer->presentation().position, Point(0, 0));
}
