/*
 * Reads a boxed animation value out as one concrete type, giving nothing when it holds another
 * shape, and blends two values of the same shape. Transforms are matched through transform(), so
 * an affine value and a 3-D one blend together as 3-D. Any other mismatch, or two nulls, gives a
 * null value.
 */
#include "platform/ui/AnimationValue.h"

#include <cmath>

namespace platform {

std::optional<double> AnimationValue::number() const
{
    // No conversion happens on reading; the int and float constructors already stored doubles.
    if (auto* v = std::get_if<double>(&storage_))
        return *v;
    return std::nullopt;
}

std::optional<Point> AnimationValue::point() const
{
    if (auto* v = std::get_if<Point>(&storage_))
        return *v;
    return std::nullopt;
}

std::optional<Size> AnimationValue::size() const
{
    if (auto* v = std::get_if<Size>(&storage_))
        return *v;
    return std::nullopt;
}

std::optional<Rect> AnimationValue::rect() const
{
    if (auto* v = std::get_if<Rect>(&storage_))
        return *v;
    return std::nullopt;
}

std::optional<Transform3D> AnimationValue::transform() const
{
    if (auto* v = std::get_if<Transform3D>(&storage_))
        return *v;
    if (auto* v = std::get_if<AffineTransform>(&storage_))
        return Transform3D::makeAffine(*v);
    return std::nullopt;
}

std::optional<Color> AnimationValue::color() const
{
    if (auto* v = std::get_if<Color>(&storage_))
        return *v;
    return std::nullopt;
}

AnimationValue AnimationValue::interpolate(const AnimationValue& from, const AnimationValue& to, double progress)
{
    // A NaN or infinite progress counts as 0, so two numbers give their from value.
    if (!std::isfinite(progress))
        progress = 0;
    // This check comes before comparing alternatives, because AffineTransform and Transform3D are
    // different alternatives that must still blend. A transform against a non-transform gives
    // null.
    if (auto a = from.transform()) {
        if (auto b = to.transform())
            return Transform3D::interpolate(*a, *b, progress);
        return {};
    }
    if (from.storage_.index() != to.storage_.index())
        return {};
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            // std::get cannot throw here, since both values were shown to hold the same
            // alternative.
            const auto& b = std::get<T>(to.storage_);
            // Two nulls give null, and numbers blend linearly: 2 to 10 at progress 0.25 gives 2 +
            // 8 × 0.25 = 4. Points, sizes, rects and colours use their own interpolate.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, double>)
                return a + (b - a) * progress;
            else if constexpr (std::is_same_v<T, AffineTransform> || std::is_same_v<T, Transform3D>)
                return {};  // handled above
            else
                return T::interpolate(a, b, progress);
        },
        from.storage_);
}

}  // namespace platform
