// Any JSON through every markup converter and the animation-group builder,
// then the groups run on layers for a few frames of the manual clock and one
// small frame is drawn. Nothing may crash, hang or grow without bound, and
// what the converters give back must be finite.

#include "ads/flex/AdwickFlexAdDictionaryParsing.h"
#include "ads/flex/AdwickFlexAnimationBuilder.h"
#include "json/JSONDeserializer.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/View.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using Parsing = AdwickFlexAdDictionaryParsing;
using platform::Value;

namespace {

// Prints the offending input's description before aborting, so a crash report shows which value
// broke the check.
[[noreturn]] void fail(const char* what, const Value& value)
{
    std::fprintf(stderr, "%s: %s\n", what, value.description().c_str());
    std::abort();
}

// All four components must pass; NaN fails std::isfinite just as an infinity does.
bool finite(const platform::Rect& r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

void convert(const Value& value)
{
    // Every converter gets the same value whatever its JSON type, so each must fall back to its
    // default instead of yielding garbage for a string, array or null.
    if (!finite(Parsing::rectWithValue(&value, {})))
        fail("rect not finite", value);
    auto point = Parsing::pointWithValue(&value, {});
    auto size = Parsing::sizeWithValue(&value, {});
    if (!std::isfinite(point.x) || !std::isfinite(size.height))
        fail("point or size not finite", value);
    // A colour is checked only when the converter returns one; with a nullopt default, getting no
    // colour is acceptable.
    if (auto colour = Parsing::colorWithValue(&value, std::nullopt); colour && !std::isfinite(colour->red))
        fail("colour not finite", value);
    for (float e : Parsing::transform3DWithValue(&value, {}).elements()) {
        if (!std::isfinite(e))
            fail("transform not finite", value);
    }
    (void)Parsing::affineTransformWithValue(&value, {});
    if (!std::isfinite(Parsing::floatWithValue(&value, 0)))
        fail("float not finite", value);
    (void)Parsing::integerWithValue(&value, 0);
    (void)Parsing::boolWithValue(&value, false);
    // With Linear as the fallback, a null timing function means the default was lost.
    if (!Parsing::timingFunctionWithValue(&value, platform::TimingFunction::Linear))
        fail("no timing function", value);
    (void)Parsing::fillModeWithValue(&value, platform::FillMode::Removed);
    // Each type code is tried with both default from and to functions, so every code and fallback
    // pair is exercised.
    for (const char* type : {"F", "R", "P", "S", "AT", "T3", "X"}) {
        (void)Parsing::valueOfType(type, &value, Parsing::defaultAnimationFromValueWithValueType);
        (void)Parsing::valueOfType(type, &value, Parsing::defaultAnimationToValueWithValueType);
    }
}

// Every array could be an "a" list and every dictionary could carry one;
// the walk is bounded so a deep or wide input stays cheap.
void collect(const Value& value, std::vector<std::shared_ptr<platform::AnimationGroup>>& groups, int& budget)
{
    // The budget is shared by reference across the whole recursion and decremented before the
    // check, so at most 512 nodes are visited in total; once it runs out, every remaining node,
    // siblings included, returns at once.
    if (--budget < 0)
        return;
    convert(value);
    if (value.isArray()) {
        // The array itself is tried as an animation list, with no group dictionary.
        if (auto group = AdwickFlexAnimationBuilder::animationGroupFromArray(value, nullptr))
            groups.push_back(group);
        for (const Value& element : value.elements())
            collect(element, groups, budget);
    } else if (value.isDictionary()) {
        (void)AdwickFlexAnimationBuilder::basicAnimationFromDictionary(value);
        (void)AdwickFlexAnimationBuilder::keyframeAnimationFromDictionary(value);
        // A dictionary's "a" entry is built together with its "ag" entry, which may be null when
        // absent.
        if (const Value* list = value.find("a")) {
            if (auto group = AdwickFlexAnimationBuilder::animationGroupFromArray(*list, value.find("ag")))
                groups.push_back(group);
        }
        for (const auto& entry : value.entries())
            collect(entry.value, groups, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any top-level JSON value is accepted here, not only a dictionary.
    auto value = JSONDeserializer::deserializer().deserialize(std::span<const uint8_t>(data, size));
    if (!value)
        return 0;
    std::vector<std::shared_ptr<platform::AnimationGroup>> groups;
    int budget = 512;
    collect(*value, groups, budget);
    // With no groups there is nothing to run, so the shared clock is never touched for this input.
    if (groups.empty())
        return 0;

    // The manual clock stays shared while the views live and is reset to null at the end, so the
    // next input starts without it.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    {
        auto root = platform::View::create({0, 0, 64, 32});
        // At most eight groups are attached, each on its own 8-by-8 view; view i sits at x = 8·i,
        // so eight views span the 64-point root exactly (7·8 + 8 = 64).
        for (size_t i = 0; i < groups.size() && i < 8; ++i) {
            auto view = platform::View::create({float(i) * 8, 4, 8, 8});
            view->setBackgroundColor(platform::Color(1, 0, 0, 1));
            view->layer().addAnimation(groups[i], "flex");
            root->addSubview(view);
        }
        for (double step : {0.0, 0.1, 0.25, 1.0, 100.0}) {
            platform::RunLoop::main().runFor(step);
            for (const auto& view : root->subviews()) {
                // The presentation is checked after every step, so a NaN that appears
                // mid-animation is caught as well as one at the end.
                auto p = view->layer().presentation();
                if (!std::isfinite(p.opacity) || !finite(p.bounds))
                    fail("presentation not finite", *value);
            }
        }
        (void)platform::Compositor::snapshot(*root, 1, clock->now() - 100.5);
    }
    // The views are gone by this point; pending run-loop work is drained before the shared clock
    // is unset.
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setShared(nullptr);
    return 0;
}
