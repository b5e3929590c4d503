/*
 * Turns loosely typed markup values into numbers, geometry, colours and animation settings,
 * falling back to the caller's default whenever a value is missing or unusable. Numeric strings
 * are read without the locale by leadingDouble over std::from_chars, and scalar and finiteFloat
 * layer kind checks and float narrowing on top. Geometry and colours go through readElements,
 * which takes all of a fixed count of bounded elements or none. Animation values pick one of these
 * readers by a type code and get their defaults from a provider.
 */
#include "ads/flex/AdwickFlexAdDictionaryParsing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

using platform::AnimationValue;
using platform::FillMode;
using platform::TimingFunction;
using platform::Value;

namespace {

// Fixed character tests that, unlike the C library ones, do not depend on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.substr(i);
}

// The leading decimal number of a string, whatever the locale: blanks, a
// sign, digits with an optional fraction and exponent. No hex, no "inf" or
// "nan"; 0 when the string does not begin with a number.
double leadingDouble(std::string_view text)
{
    text = skipBlanks(text);
    bool negative = false;
    // The sign is taken here because std::from_chars rejects a leading '+'.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A number must start with a digit or a dot followed by a digit, so ".", "-" or "e5" read as
    // 0.
    if (text.empty() || !(isDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isDigit(text[1]))))
        return 0;
    double value = 0;
    // from_chars stops at the first character that cannot continue the number, so "12px" reads as
    // 12.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity (and then as absent); underflow as zero.
        size_t exponent = text.find_first_of("eE");
        // Example: "1e-400" has '-' after the exponent mark and reads as 0, while "1e400",
        // "1e+400" or 400 plain digits read as infinity.
        bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        value = 0;
    }
    // The sign is applied last, so "-1e400" gives negative infinity.
    return negative ? -value : value;
}

// Numbers (booleans as 0 and 1) and strings; nothing for other kinds.
std::optional<double> scalar(const Value& value)
{
    if (value.isNumber() || value.isBoolean())
        return value.asDouble();
    if (value.isString())
        return leadingDouble(value.asString());
    return std::nullopt;
}

// A number as a finite 32-bit float, or nothing.
std::optional<float> finiteFloat(const Value* value)
{
    if (!value)
        return std::nullopt;
    auto number = scalar(*value);
    if (!number)
        return std::nullopt;
    // A finite double can still overflow the float: 1e39 becomes infinity here and is rejected.
    float narrowed = static_cast<float>(*number);
    if (!std::isfinite(narrowed))
        return std::nullopt;
    return narrowed;
}

// Bounds each geometry element and each "F" animation value by MaximumMagnitude in absolute value.
bool withinMagnitude(float v) { return std::fabs(v) <= AdwickFlexAdDictionaryParsing::MaximumMagnitude; }

// Reads all N elements before anything is used, so a value that fails part
// of the way leaves the default untouched.
template<size_t N>
std::optional<std::array<float, N>> readElements(const Value* value)
{
    // Extra elements beyond N are ignored; fewer fail, so a three-element array gives a rect its
    // default.
    if (!value || !value->isArray() || value->size() < N)
        return std::nullopt;
    std::array<float, N> elements {};
    for (size_t i = 0; i < N; ++i) {
        auto element = finiteFloat(&value->at(i));
        if (!element || !withinMagnitude(*element))
            return std::nullopt;
        elements[i] = *element;
    }
    return elements;
}

}  // namespace

platform::Rect AdwickFlexAdDictionaryParsing::rectWithValue(const Value* value, const platform::Rect& defaultValue)
{
    auto e = readElements<4>(value);
    // The four elements go to Rect in array order.
    return e ? platform::Rect((*e)[0], (*e)[1], (*e)[2], (*e)[3]) : defaultValue;
}

platform::Point AdwickFlexAdDictionaryParsing::pointWithValue(const Value* value, platform::Point defaultValue)
{
    auto e = readElements<2>(value);
    return e ? platform::Point((*e)[0], (*e)[1]) : defaultValue;
}

platform::Size AdwickFlexAdDictionaryParsing::sizeWithValue(const Value* value, platform::Size defaultValue)
{
    auto e = readElements<2>(value);
    return e ? platform::Size((*e)[0], (*e)[1]) : defaultValue;
}

std::optional<platform::Color> AdwickFlexAdDictionaryParsing::colorWithValue(const Value* value,
                                                                             std::optional<platform::Color> defaultValue)
{
    auto e = readElements<4>(value);
    // The components go to Color unclamped, in array order.
    return e ? platform::Color((*e)[0], (*e)[1], (*e)[2], (*e)[3]) : defaultValue;
}

platform::AffineTransform AdwickFlexAdDictionaryParsing::affineTransformWithValue(const Value* value,
                                                                                  const platform::AffineTransform& defaultValue)
{
    auto e = readElements<6>(value);
    return e ? platform::AffineTransform((*e)[0], (*e)[1], (*e)[2], (*e)[3], (*e)[4], (*e)[5]) : defaultValue;
}

platform::Transform3D AdwickFlexAdDictionaryParsing::transform3DWithValue(const Value* value,
                                                                          const platform::Transform3D& defaultValue)
{
    auto e = readElements<16>(value);
    return e ? platform::Transform3D::fromElements(*e) : defaultValue;
}

float AdwickFlexAdDictionaryParsing::floatWithValue(const Value* value, float defaultValue)
{
    // An unreadable string is not unusable: "abc" reads as 0.0, and only a missing, non-scalar or
    // non-finite value gives the default.
    return finiteFloat(value).value_or(defaultValue);
}

int32_t AdwickFlexAdDictionaryParsing::integerWithValue(const Value* value, int32_t defaultValue)
{
    if (!value)
        return defaultValue;
    double number;
    if (value->isInteger()) {
        // 64-bit integers saturate to the 32-bit range before the shared rounding below.
        number = double(std::clamp<int64_t>(value->asInteger(), std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
    } else if (value->isString()) {
        // The leading integer only: "12.9" is 12, "3e2" is 3.
        std::string_view text = skipBlanks(value->asString());
        size_t length = 0;
        if (length < text.size() && (text[length] == '+' || text[length] == '-'))
            ++length;
        while (length < text.size() && isDigit(text[length]))
            ++length;
        // Digits beyond the double range read as infinity, which saturates below.
        number = leadingDouble(text.substr(0, length));
    } else if (auto n = scalar(*value)) {
        // Booleans read as 0 or 1 and other numbers are rounded toward zero below: 2.9 gives 2 and
        // -2.9 gives -2.
        number = *n;
        if (!std::isfinite(number))
            return defaultValue;
    } else {
        return defaultValue;
    }
    number = std::trunc(number);
    // Saturates at both ends, so 5e9 gives INT32_MAX; a digit string past the double range arrives
    // as infinity and lands here too.
    if (number >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (number <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

bool AdwickFlexAdDictionaryParsing::boolWithValue(const Value* value, bool defaultValue)
{
    if (!value)
        return defaultValue;
    if (value->isString()) {
        std::string_view text = skipBlanks(value->asString());
        // A blank or empty string reads as false, not as the default.
        if (text.empty())
            return false;
        char c = text[0];
        // Only the first non-blank character counts: "yes", "True" and "7" are true, while "no",
        // "0" and "-1" are false.
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    if (value->isNumber() || value->isBoolean()) {
        double number = value->asDouble();
        // NaN and infinities give the default; every other non-zero number is true.
        return std::isfinite(number) ? number != 0 : defaultValue;
    }
    return defaultValue;
}

std::shared_ptr<const TimingFunction> AdwickFlexAdDictionaryParsing::timingFunctionWithValue(const Value* value,
                                                                                             std::string_view defaultName)
{
    // Unknown codes and non-string values keep the default name.
    std::string_view name = defaultName;
    if (value && value->isString()) {
        std::string_view code = value->asString();
        if (code == "l")
            name = TimingFunction::Linear;
        else if (code == "i")
            name = TimingFunction::EaseIn;
        else if (code == "o")
            name = TimingFunction::EaseOut;
        else if (code == "io")
            name = TimingFunction::EaseInEaseOut;
    }
    return TimingFunction::named(name);
}

FillMode AdwickFlexAdDictionaryParsing::fillModeWithValue(const Value* value, FillMode defaultValue)
{
    if (!value || !value->isString())
        return defaultValue;
    std::string_view code = value->asString();
    if (code == "r")
        return FillMode::Removed;
    if (code == "f")
        return FillMode::Forwards;
    if (code == "b")
        return FillMode::Backwards;
    if (code == "fb")
        return FillMode::Both;
    // Unknown codes keep the default.
    return defaultValue;
}

AnimationValue AdwickFlexAdDictionaryParsing::valueOfType(std::string_view type, const Value* value,
                                                          DefaultValueProvider provider)
{
    // The provider supplies the fallback for this type; without one the fallback is an empty
    // value.
    AnimationValue defaultValue = provider ? provider(type) : AnimationValue();
    if (type == "F") {
        auto number = finiteFloat(value);
        // An "F" beyond MaximumMagnitude falls back just as an unreadable one does.
        if (number && withinMagnitude(*number))
            return double(*number);
        // The fallback goes through float like a read value does, and a non-numeric fallback gives
        // 0.
        return double(static_cast<float>(defaultValue.number().value_or(0)));
    }
    if (type == "R")
        return rectWithValue(value, defaultValue.rect().value_or(platform::Rect()));
    if (type == "P")
        return pointWithValue(value, defaultValue.point().value_or(platform::Point()));
    if (type == "S")
        return sizeWithValue(value, defaultValue.size().value_or(platform::Size()));
    if (type == "AT") {
        const auto* affine = std::get_if<platform::AffineTransform>(&defaultValue.storage());
        return affineTransformWithValue(value, affine ? *affine : platform::AffineTransform());
    }
    if (type == "T3")
        return transform3DWithValue(value, defaultValue.transform().value_or(platform::Transform3D()));
    // An unknown type code ignores the value and gives an empty AnimationValue.
    return {};
}

AnimationValue AdwickFlexAdDictionaryParsing::defaultAnimationFromValueWithValueType(std::string_view type)
{
    // Only "F" differs between the two defaults: an animation runs from 0 to 1 unless told
    // otherwise.
    if (type == "F")
        return 0.0;
    return defaultAnimationToValueWithValueType(type);
}

AnimationValue AdwickFlexAdDictionaryParsing::defaultAnimationToValueWithValueType(std::string_view type)
{
    // Geometry types default to their default-constructed values; an unknown type gives an empty
    // value.
    if (type == "F")
        return 1.0;
    if (type == "R")
        return platform::Rect();
    if (type == "P")
        return platform::Point();
    if (type == "S")
        return platform::Size();
    if (type == "AT")
        return platform::AffineTransform();
    if (type == "T3")
        return platform::Transform3D();
    return {};
}
