#pragma once

#include "platform/core/Value.h"
#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/Transform3D.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/TimingFunction.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// The tolerant converters that read every scalar and geometric value of flex
// markup. Each takes the raw markup value (nullptr when the key is absent) and
// a default, and never fails: whatever cannot be read gives the default, and a
// value read only in part never leaks into the result.
//
// Markup comes from the network, so two rules hold throughout: a number that
// is not finite (also once narrowed to a 32-bit float) reads as absent, and an
// element of a geometric value or of an animation value beyond
// ±MaximumMagnitude makes the whole value unreadable.
class AdwickFlexAdDictionaryParsing {
public:
    static constexpr float MaximumMagnitude = 1e6f;

    // Arrays of 4, 2, 2, 4, 6 and 16 elements, each a number or a numeric
    // string; elements beyond those are ignored. Colour components are used
    // as they come (not divided by 255).
    static platform::Rect rectWithValue(const platform::Value*, const platform::Rect& defaultValue);
    static platform::Point pointWithValue(const platform::Value*, platform::Point defaultValue);
    static platform::Size sizeWithValue(const platform::Value*, platform::Size defaultValue);
    static std::optional<platform::Color> colorWithValue(const platform::Value*, std::optional<platform::Color> defaultValue);
    static platform::AffineTransform affineTransformWithValue(const platform::Value*, const platform::AffineTransform& defaultValue);
    static platform::Transform3D transform3DWithValue(const platform::Value*, const platform::Transform3D& defaultValue);

    // A number (booleans count as 0 and 1) or a string; any other kind gives
    // the default. Strings read their leading decimal number (0 when there is
    // none); integers truncate and saturate at the 32-bit range; a string is
    // true when its first non-blank character is Y, y, T, t or a digit 1-9.
    static float floatWithValue(const platform::Value*, float defaultValue);
    static int32_t integerWithValue(const platform::Value*, int32_t defaultValue);
    static bool boolWithValue(const platform::Value*, bool defaultValue);

    // Codes "l", "i", "o", "io"; anything else (or a non-string) gives the
    // named default curve.
    static std::shared_ptr<const platform::TimingFunction> timingFunctionWithValue(const platform::Value*,
                                                                                   std::string_view defaultName);
    // Codes "r", "f", "b", "fb".
    static platform::FillMode fillModeWithValue(const platform::Value*, platform::FillMode defaultValue);

    // Animation values by type string: "F" number, "R" rect, "P" point, "S"
    // size, "AT" affine and "T3" 3-D transform. The provider gives the default
    // of the type; an unknown type gives a null value (no value at all).
    using DefaultValueProvider = platform::AnimationValue (*)(std::string_view type);
    static platform::AnimationValue valueOfType(std::string_view type, const platform::Value*, DefaultValueProvider);
    // Start defaults: 0, zero geometry, identity transforms. End defaults: the
    // same but 1 for "F".
    static platform::AnimationValue defaultAnimationFromValueWithValueType(std::string_view type);
    static platform::AnimationValue defaultAnimationToValueWithValueType(std::string_view type);
};
