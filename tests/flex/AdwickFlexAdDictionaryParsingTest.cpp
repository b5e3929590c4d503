/*
 * Tests the static readers of Parsing, which turn Values built from compact markup text into
 * rectangles, points, sizes, transforms, colours, scalars, timing and fill codes, and typed
 * animation values. Each reader takes a Value pointer that may be null and a default; an absent,
 * ill-shaped or non-finite value gives the default, numeric strings and booleans read as numbers,
 * and the integer reader clamps out-of-range magnitudes instead of falling back.
 */
#include "ads/flex/AdwickFlexAdDictionaryParsing.h"

#include "FlexMarkup.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;
using Parsing = AdwickFlexAdDictionaryParsing;
using testing_support::markup;

namespace {

// Distinct non-zero fields, so a fallback cannot be mistaken for a parsed or zero rectangle.
const Rect fallbackRect {1, 2, 3, 4};

}  // namespace

TEST(AdwickFlexAdDictionaryParsingTest, RectanglesAreReadWholeOrNotAtAll)
{
    // The first four array elements are read and extras ignored. Numbers, booleans and strings are
    // accepted; a string reads its numeric prefix after leading spaces ("7px" gives 7) or 0
    // ("abc", "nan", "inf", "0x10"). Null, object or array elements, fewer than four, a non-array,
    // or a magnitude beyond the cap (2000000 refused, 1000000 kept) make the whole rectangle fall
    // back.
    struct Case {
        const char* input;
        Rect expected;
    } cases[] = {
        {"[10, 20, 100, 50]", {10, 20, 100, 50}},
        {"[\"10\", \"20\", \" 100\", \"50.0\"]", {10, 20, 100, 50}},
        {"[10, 20, 100, 50, \"extra\", {}]", {10, 20, 100, 50}},
        {"[true, false, 1.5, -2]", {1, 0, 1.5f, -2}},
        {"[\"abc\", \"1e1\", \"+.5\", \"7px\"]", {0, 10, 0.5f, 7}},
        {"[10, 20, 100]", fallbackRect},
        {"[10, 20, 100, {}]", fallbackRect},
        {"[10, null, 100, 50]", fallbackRect},
        {"[10, [20], 100, 50]", fallbackRect},
        {"\"10, 20, 100, 50\"", fallbackRect},
        {"{\"x\": 10}", fallbackRect},
        {"[]", fallbackRect},
        {"null", fallbackRect},
        // Untrusted magnitudes: beyond a float, infinite, or absurdly large.
        {"[0, 0, 1e300, 1e300]", fallbackRect},
        {"[0, 0, 1e999, 10]", fallbackRect},
        {"[0, 0, \"1e400\", 10]", fallbackRect},
        {"[0, 0, 2000000, 10]", fallbackRect},
        {"[0, 0, 1000000, -1000000]", {0, 0, 1e6f, -1e6f}},
        {"[\"nan\", 0, 0, 0]", {0, 0, 0, 0}},
        {"[\"inf\", 0, 0, 0]", {0, 0, 0, 0}},
        {"[\"0x10\", 0, 0, 0]", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Value value = markup(c.input);
        EXPECT_EQ(Parsing::rectWithValue(&value, fallbackRect), c.expected) << c.input;
    }
    EXPECT_EQ(Parsing::rectWithValue(nullptr, fallbackRect), fallbackRect);
}

TEST(AdwickFlexAdDictionaryParsingTest, PointsSizesAndTransforms)
{
    Value pair = markup("[3, \"4.5\"]");
    Value single = markup("[3]");
    EXPECT_EQ(Parsing::pointWithValue(&pair, {}), Point(3, 4.5f));
    EXPECT_EQ(Parsing::sizeWithValue(&pair, {}), Size(3, 4.5f));
    // One element is too few for either a point or a size, so both return the default.
    EXPECT_EQ(Parsing::pointWithValue(&single, {9, 9}), Point(9, 9));
    EXPECT_EQ(Parsing::sizeWithValue(&single, {9, 9}), Size(9, 9));

    Value affine = markup("[2, 0, 0, 2, 5, 7]");
    AffineTransform t = Parsing::affineTransformWithValue(&affine, {});
    EXPECT_EQ(t, AffineTransform(2, 0, 0, 2, 5, 7));
    // Applying (2, 0, 0, 2, 5, 7) to (1, 1): x = 2*1 + 0*1 + 5 = 7, y = 0*1 + 2*1 + 7 = 9.
    EXPECT_EQ(t.apply(Point(1, 1)), Point(7, 9));
    Value shortAffine = markup("[2, 0, 0, 2, 5]");
    // Five numbers are too few for an affine transform, so the {} default, the identity, comes
    // back.
    EXPECT_EQ(Parsing::affineTransformWithValue(&shortAffine, {}), AffineTransform());

    Value matrix = markup("[1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16]");
    std::array<float, 16> elements {};
    for (int i = 0; i < 16; ++i)
        elements[i] = float(i + 1);
    // The sixteen numbers reach fromElements in markup order.
    EXPECT_EQ(Parsing::transform3DWithValue(&matrix, {}), Transform3D::fromElements(elements));
    Value fifteen = markup("[1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15]");
    EXPECT_EQ(Parsing::transform3DWithValue(&fifteen, {}), Transform3D());
}

TEST(AdwickFlexAdDictionaryParsingTest, ColoursAreNotScaledAndMayHaveNoDefault)
{
    Value red = markup("[1, 0, 0, 1]");
    Value bright = markup("[255, 0, 0, 1]");
    Value three = markup("[1, 0, 0]");
    EXPECT_EQ(Parsing::colorWithValue(&red, std::nullopt), Color(1, 0, 0, 1));
    // Components are taken as given, not divided by 255.
    EXPECT_EQ(Parsing::colorWithValue(&bright, std::nullopt)->red, 255);
    // Three components are too few and the default is nullopt, so no colour comes back.
    EXPECT_EQ(Parsing::colorWithValue(&three, std::nullopt), std::nullopt);
    EXPECT_EQ(Parsing::colorWithValue(nullptr, Color::white()), Color::white());
}

TEST(AdwickFlexAdDictionaryParsingTest, Scalars)
{
    struct Case {
        const char* input;
        float asFloat;   // default 9
        int32_t asInteger;  // default 9
        bool asBool;     // default true
    } cases[] = {
        {"3.5", 3.5f, 3, true},
        {"\"3.5\"", 3.5f, 3, true},
        {"-3.7", -3.7f, -3, true},
        {"\"  12.9xyz\"", 12.9f, 12, true},
        {"\"3e2\"", 300, 3, true},
        {"0", 0, 0, false},
        {"\"0\"", 0, 0, false},
        {"true", 1, 1, true},
        {"false", 0, 0, false},
        {"\"yes\"", 0, 0, true},
        {"\"Yes\"", 0, 0, true},
        {"\" true\"", 0, 0, true},
        {"\"no\"", 0, 0, false},
        {"\"false\"", 0, 0, false},
        {"\"\"", 0, 0, false},
        {"\"-1\"", -1, -1, false},
        {"{}", 9, 9, true},
        {"[1]", 9, 9, true},
        {"null", 9, 9, true},
        // Beyond a 32-bit float: not finite, so absent.
        {"1e300", 9, std::numeric_limits<int32_t>::max(), true},
        {"1e999", 9, 9, true},
        {"\"1e999\"", 9, 1, true},
        {"-5e9", -5e9f, std::numeric_limits<int32_t>::min(), true},
        {"\"99999999999999999999\"", 1e20f, std::numeric_limits<int32_t>::max(), true},
    };
    for (const auto& c : cases) {
        Value value = markup(c.input);
        EXPECT_EQ(Parsing::floatWithValue(&value, 9), c.asFloat) << c.input;
        EXPECT_EQ(Parsing::integerWithValue(&value, 9), c.asInteger) << c.input;
        EXPECT_EQ(Parsing::boolWithValue(&value, true), c.asBool) << c.input;
    }
    Value endless(std::string(400, '9'));
    // Four hundred nines overflow a float, so the default 9 comes back, while the integer reader
    // clamps to the maximum.
    EXPECT_EQ(Parsing::floatWithValue(&endless, 9), 9);
    EXPECT_EQ(Parsing::integerWithValue(&endless, 9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Parsing::floatWithValue(nullptr, 9), 9);
    EXPECT_EQ(Parsing::integerWithValue(nullptr, 9), 9);
    EXPECT_FALSE(Parsing::boolWithValue(nullptr, false));
}

TEST(AdwickFlexAdDictionaryParsingTest, TimingFunctionAndFillModeCodes)
{
    struct Case {
        const char* input;
        std::string_view curve;
        FillMode fill;
    } cases[] = {
        {"\"l\"", TimingFunction::Linear, FillMode::Backwards},
        {"\"i\"", TimingFunction::EaseIn, FillMode::Backwards},
        {"\"o\"", TimingFunction::EaseOut, FillMode::Backwards},
        {"\"io\"", TimingFunction::EaseInEaseOut, FillMode::Backwards},
        {"\"r\"", TimingFunction::EaseOut, FillMode::Removed},
        {"\"f\"", TimingFunction::EaseOut, FillMode::Forwards},
        {"\"b\"", TimingFunction::EaseOut, FillMode::Backwards},
        {"\"fb\"", TimingFunction::EaseOut, FillMode::Both},
        {"\"IO\"", TimingFunction::EaseOut, FillMode::Backwards},
        {"\"io \"", TimingFunction::EaseOut, FillMode::Backwards},
        {"\"FB\"", TimingFunction::EaseOut, FillMode::Backwards},
        {"1", TimingFunction::EaseOut, FillMode::Backwards},
        {"[\"io\"]", TimingFunction::EaseOut, FillMode::Backwards},
    };
    for (const auto& c : cases) {
        Value value = markup(c.input);
        EXPECT_EQ(Parsing::timingFunctionWithValue(&value, TimingFunction::EaseOut)->name(), c.curve) << c.input;
        EXPECT_EQ(Parsing::fillModeWithValue(&value, FillMode::Backwards), c.fill) << c.input;
    }
    EXPECT_EQ(Parsing::timingFunctionWithValue(nullptr, TimingFunction::Linear)->name(), TimingFunction::Linear);
    EXPECT_EQ(Parsing::fillModeWithValue(nullptr, FillMode::Removed), FillMode::Removed);
}

TEST(AdwickFlexAdDictionaryParsingTest, TypedAnimationValues)
{
    auto from = Parsing::defaultAnimationFromValueWithValueType;
    auto to = Parsing::defaultAnimationToValueWithValueType;
    Value rect = markup("[10, 20, 100, 50]");
    Value point = markup("[3, 4]");
    Value affine = markup("[2, 0, 0, 2, 5, 7]");
    Value text = markup("\"x\"");
    Value half = markup("\"0.5\"");
    Value huge = markup("1e7");
    struct Case {
        const char* what;
        std::string_view type;
        const Value* value;
        Parsing::DefaultValueProvider provider;
        AnimationValue expected;
    } cases[] = {
        {"F, absent, end default", "F", nullptr, to, 1.0},
        {"F, absent, start default", "F", nullptr, from, 0.0},
        {"F from a string", "F", &half, from, 0.5},
        {"F beyond the magnitude cap", "F", &huge, to, 1.0},
        {"F from a rect", "F", &rect, from, 0.0},
        {"R", "R", &rect, to, Rect(10, 20, 100, 50)},
        {"R from a string", "R", &text, to, Rect()},
        {"P", "P", &point, from, Point(3, 4)},
        {"P absent", "P", nullptr, from, Point()},
        {"S", "S", &point, to, Size(3, 4)},
        {"AT", "AT", &affine, to, AffineTransform(2, 0, 0, 2, 5, 7)},
        {"AT absent", "AT", nullptr, from, AffineTransform()},
        {"T3 absent", "T3", nullptr, to, Transform3D()},
        {"T3 from an affine's six", "T3", &affine, to, Transform3D()},
        {"unknown type", "X", &rect, to, AnimationValue()},
        {"lower-case type", "f", nullptr, to, AnimationValue()},
        {"colour is no animation type", "C", &rect, to, AnimationValue()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsing::valueOfType(c.type, c.value, c.provider), c.expected) << c.what;

    // Only "F" has different start and end defaults; every geometric type gets the same default
    // from both providers.
    for (std::string_view type : {"R", "P", "S", "AT", "T3"})
        EXPECT_EQ(from(type), to(type)) << type;
    EXPECT_TRUE(from("X").isNull());
    EXPECT_TRUE(to("").isNull());
}
