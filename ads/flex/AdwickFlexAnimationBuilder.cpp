/*
 * Builds an animation group from an array of member dictionaries. Each member is made by its kind
 * ("B" basic, "K" keyframe) from its own keys; then its timing keys are read through Timing,
 * checked against the day caps and applied to it. The latest member end becomes the default
 * duration of the group. The group's own timing is then read from the properties dictionary in the
 * same way and checked again. Every value goes through the tolerant parsing converters, so bad
 * input drops a member or the group instead of failing.
 */
#include "ads/flex/AdwickFlexAnimationBuilder.h"

#include "ads/flex/AdwickFlexAdDictionaryParsing.h"

#include <cmath>
#include <vector>

using Parsing = AdwickFlexAdDictionaryParsing;
using platform::AnimationValue;
using platform::FillMode;
using platform::TimingFunction;
using platform::Value;

namespace {

// The timing keys shared by members and groups, as read: 32-bit floats, as
// the markup defines them.
struct Timing {
    float beginTime = 0;
    float timeOffset = 0;
    float repeatCount = 1;
    float duration = 0.25f;
    bool autoreverses = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    float speed = 1;

    // Each key falls back to the default written here when it is absent or unreadable. The
    // duration default comes from the caller, so members get the engine's default and the group
    // gets the latest end of its members.
    static Timing read(const Value& dictionary, float defaultDuration)
    {
        Timing t;
        t.beginTime = Parsing::floatWithValue(dictionary.find("bt"), 0);
        t.timeOffset = Parsing::floatWithValue(dictionary.find("to"), 0);
        t.repeatCount = Parsing::floatWithValue(dictionary.find("rc"), 1);
        t.duration = Parsing::floatWithValue(dictionary.find("d"), defaultDuration);
        // The engine plays a negative duration as the default one, so the
        // group's end must count it as that too.
        if (t.duration < 0)
            t.duration = defaultDuration;
        t.autoreverses = Parsing::boolWithValue(dictionary.find("ar"), false);
        t.removedOnCompletion = Parsing::boolWithValue(dictionary.find("roc"), true);
        t.fillMode = Parsing::fillModeWithValue(dictionary.find("fm"), FillMode::Removed);
        t.speed = Parsing::floatWithValue(dictionary.find("s"), 1);
        return t;
    }

    // When the animation ends, as the group's default duration counts it:
    // autoreverse does not enter.
    double end() const { return (double(beginTime) + double(timeOffset) + double(duration) * double(repeatCount)) / double(speed); }

    // Nothing on screen lasts a day; anything beyond is hostile or broken,
    // and would only ask the engine for timers that never fire.
    bool withinCaps() const
    {
        constexpr double day = AdwickFlexAnimationBuilder::MaximumSeconds;
        // A zero duration counts as the engine's default, and a repeat count of zero or less
        // counts as one. For example, d 2, rc 3 with autoreverse plays 12 s, which at speed 0.5
        // takes 24 s of wall clock. A speed of 0 makes the wall clock infinite, so it fails the
        // cap.
        double playing = (duration > 0 ? double(duration) : platform::Animation::DefaultDuration)
            * (repeatCount > 0 ? double(repeatCount) : 1.0) * (autoreverses ? 2 : 1);
        double wallClock = playing / std::fabs(double(speed));
        double finish = end();
        // Absolute values bound both directions, so a negative speed, which makes end() negative,
        // is held to a day as well.
        return std::fabs(beginTime) <= day && std::fabs(timeOffset) <= day && duration <= day && playing <= day
            && wallClock <= day && std::isfinite(finish) && std::fabs(finish) <= day;
    }

    // Every key is set, defaults included, for members and groups alike.
    void applyTo(platform::Animation& animation) const
    {
        animation.setBeginTime(beginTime);
        animation.setTimeOffset(timeOffset);
        animation.setRepeatCount(repeatCount);
        animation.setDuration(duration);
        animation.setAutoreverses(autoreverses);
        animation.setRemovedOnCompletion(removedOnCompletion);
        animation.setFillMode(fillMode);
        animation.setSpeed(speed);
    }
};

// Gives a key's value only when it is a string; any other kind reads as absent, so callers test a
// single pointer.
const Value* stringFor(const Value& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && value->isString() ? value : nullptr;
}

// Booleans pass as 0 and 1, as they do in the converters; NaN and infinities fail.
bool isFiniteNumber(const Value& value)
{
    return (value.isNumber() || value.isBoolean()) && std::isfinite(value.asDouble());
}

}  // namespace

std::shared_ptr<platform::AnimationGroup> AdwickFlexAnimationBuilder::animationGroupFromArray(const Value& array,
                                                                                              const Value* properties)
{
    // The member cap is checked before any element is read, so an oversized list gives no group at
    // no cost.
    if (!array.isArray() || array.size() > MaximumMembers)
        return nullptr;
    std::vector<std::shared_ptr<platform::Animation>> members;
    members.reserve(array.size());
    float latestEnd = 0;
    for (const Value& element : array.elements()) {
        // Elements that are not dictionaries, or that lack a string "t", are skipped. A kind other
        // than "B" or "K" leaves member null, and it is skipped too.
        const Value* kind = element.isDictionary() ? stringFor(element, "t") : nullptr;
        if (!kind)
            continue;
        std::shared_ptr<platform::Animation> member;
        if (kind->asString() == "B")
            member = basicAnimationFromDictionary(element);
        else if (kind->asString() == "K")
            member = keyframeAnimationFromDictionary(element);
        if (!member)
            continue;
        // Members default to the engine's duration, narrowed to the 32-bit float that the timing
        // keys hold.
        Timing timing = Timing::read(element, static_cast<float>(platform::Animation::DefaultDuration));
        if (!timing.withinCaps())
            continue;
        timing.applyTo(*member);
        // Only members that pass the caps count toward the latest end. For example, bt 1, to 0, d
        // 0.5, rc 2, s 2 ends at (1 + 0 + 0.5 × 2) / 2 = 1 s.
        double end = timing.end();
        if (latestEnd <= end)
            latestEnd = static_cast<float>(end);
        members.push_back(std::move(member));
    }
    if (members.empty())
        return nullptr;

    // An empty dictionary is read when the properties are absent or not a dictionary, so every
    // group key takes its default.
    static const Value noProperties = Value::dictionary({});
    const Value& groupProperties = properties && properties->isDictionary() ? *properties : noProperties;
    Timing timing = Timing::read(groupProperties, latestEnd);
    // A group that fails the caps is dropped whole, its valid members with it.
    if (!timing.withinCaps())
        return nullptr;
    auto group = platform::AnimationGroup::create(std::move(members));
    timing.applyTo(*group);
    return group;
}

std::shared_ptr<platform::BasicAnimation> AdwickFlexAnimationBuilder::basicAnimationFromDictionary(const Value& dictionary)
{
    // The key path and the value type must both be strings; a missing or non-string one gives no
    // animation.
    const Value* keyPath = stringFor(dictionary, "kp");
    const Value* type = stringFor(dictionary, "vt");
    if (!keyPath || !type)
        return nullptr;
    // Absent or unreadable from and to values take the start and end defaults of their type.
    auto from = Parsing::valueOfType(type->asString(), dictionary.find("fv"), Parsing::defaultAnimationFromValueWithValueType);
    auto to = Parsing::valueOfType(type->asString(), dictionary.find("tv"), Parsing::defaultAnimationToValueWithValueType);
    auto animation = platform::BasicAnimation::create(keyPath->string(), std::move(from), std::move(to));
    // Only the curve is set here; animationGroupFromArray applies the timing keys afterwards.
    animation->setTimingFunction(Parsing::timingFunctionWithValue(dictionary.find("tf"), TimingFunction::Linear));
    return animation;
}

std::shared_ptr<platform::KeyframeAnimation> AdwickFlexAnimationBuilder::keyframeAnimationFromDictionary(const Value& dictionary)
{
    const Value* keyPath = stringFor(dictionary, "kp");
    const Value* type = stringFor(dictionary, "vt");
    const Value* values = dictionary.find("vs");
    if (!keyPath || !type || !values || !values->isArray())
        return nullptr;
    size_t count = values->size();
    if (count > MaximumKeyframes)
        return nullptr;

    // The counts are compared before any element is looked at, so a list of
    // millions costs nothing.
    const Value* keyTimes = dictionary.find("kt");
    if (keyTimes) {
        // Key times, when given, need exactly one per value and at least one value. Each must be a
        // finite number, the first exactly 0 and the last exactly 1. Any miss drops the whole
        // member.
        if (!keyTimes->isArray() || keyTimes->size() != count || count == 0)
            return nullptr;
        for (const Value& time : keyTimes->elements()) {
            if (!isFiniteNumber(time))
                return nullptr;
        }
        if (keyTimes->at(0).asDouble() != 0 || keyTimes->at(count - 1).asDouble() != 1)
            return nullptr;
    }
    const Value* functionCodes = dictionary.find("tfs");
    if (functionCodes) {
        // One code per interval between values: 4 values take 3 codes. Each must be a string; an
        // unknown string later reads as the linear curve.
        if (!functionCodes->isArray() || functionCodes->size() + 1 != count)
            return nullptr;
        for (const Value& code : functionCodes->elements()) {
            if (!code.isString())
                return nullptr;
        }
    }

    std::vector<AnimationValue> frames;
    frames.reserve(count);
    for (const Value& element : values->elements()) {
        // An unreadable value takes its type's end default. A null result, which an unknown type
        // gives, is left out of the frames.
        auto frame = Parsing::valueOfType(type->asString(), &element, Parsing::defaultAnimationToValueWithValueType);
        if (!frame.isNull())
            frames.push_back(std::move(frame));
    }
    auto animation = platform::KeyframeAnimation::create(keyPath->string(), std::move(frames));
    if (keyTimes) {
        std::vector<double> times;
        times.reserve(count);
        for (const Value& time : keyTimes->elements())
            times.push_back(time.asDouble());
        animation->setKeyTimes(std::move(times));
    }
    if (functionCodes) {
        std::vector<std::shared_ptr<const TimingFunction>> functions;
        functions.reserve(functionCodes->size());
        for (const Value& code : functionCodes->elements())
            functions.push_back(Parsing::timingFunctionWithValue(&code, TimingFunction::Linear));
        animation->setTimingFunctions(std::move(functions));
    }
    return animation;
}
