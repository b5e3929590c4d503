#pragma once

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/Transform3D.h"

#include <optional>
#include <variant>

namespace platform {

// One boxed value of an animation: a number, a geometric value, a transform or
// a colour. Animations carry whatever shape they were given; the layer decides
// at apply time whether the shape fits the key path, and ignores it when not.
class AnimationValue {
public:
    using Storage = std::variant<std::monostate, double, Point, Size, Rect, AffineTransform, Transform3D, Color>;

    AnimationValue() = default;
    AnimationValue(double v) : storage_(v) {}
    AnimationValue(float v) : storage_(double(v)) {}
    AnimationValue(int v) : storage_(double(v)) {}
    AnimationValue(Point v) : storage_(v) {}
    AnimationValue(Size v) : storage_(v) {}
    AnimationValue(const Rect& v) : storage_(v) {}
    AnimationValue(const AffineTransform& v) : storage_(v) {}
    AnimationValue(const Transform3D& v) : storage_(v) {}
    AnimationValue(const Color& v) : storage_(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const Storage& storage() const { return storage_; }

    std::optional<double> number() const;
    std::optional<Point> point() const;
    std::optional<Size> size() const;
    std::optional<Rect> rect() const;
    // An affine transform reads as the equivalent 3-D one.
    std::optional<Transform3D> transform() const;
    std::optional<Color> color() const;

    bool operator==(const AnimationValue&) const = default;

    // The value `progress` of the way from `from` to `to`; null when the two
    // have different shapes (other than affine against 3-D transforms).
    static AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double progress);

private:
    Storage storage_;
};

}  // namespace platform
