/*
 * Reads and writes a layer's properties by key path and maps the layer's bounds space into its
 * superlayer. Numeric sub-paths of the transform go through PlanarParts, which decomposes the
 * matrix into scale, rotation about z and translation, changes one part, and rebuilds only those
 * matrix entries. setValue checks the value's shape and finiteness before it changes anything, so
 * a rejected value leaves the struct as it was. value reads the same decomposition back, so a part
 * that was set can be read again by the same key path.
 */
#include "platform/ui/LayerProperties.h"

#include <cmath>

namespace platform {

namespace {

using Property = LayerKeyPath::Property;

// setValue uses these helpers to reject compound values that hold NaN or infinity in any
// component.
bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Size& s) { return std::isfinite(s.width) && std::isfinite(s.height); }
bool finite(const Rect& r) { return finite(r.origin) && finite(r.size); }
bool finite(const Transform3D& t)
{
    for (float e : t.elements()) {
        if (!std::isfinite(e))
            return false;
    }
    return true;
}

// The planar parts of a transform that the "transform.*" key paths address:
// scale, then rotation about z, then translation. The rest of the matrix
// (depth and perspective) is kept as it was.
struct PlanarParts {
    double scaleX = 1, scaleY = 1, scaleZ = 1, rotation = 0;
    double translateX = 0, translateY = 0, translateZ = 0;

    static PlanarParts of(const Transform3D& t)
    {
        PlanarParts p;
        // The x scale is the length of the matrix's first row. Example: scale 2 turned a quarter
        // turn gives m11 = 0 and m12 = 2, so scaleX = 2 and rotation = atan2(2, 0) = π/2.
        p.scaleX = std::hypot(t.m11, t.m12);
        p.scaleY = std::hypot(t.m21, t.m22);
        p.scaleZ = t.m33;
        // A negative planar determinant means the transform mirrors; the mirror is put on the y
        // scale, so the x scale and rotation stay as read.
        if (double(t.m11) * t.m22 - double(t.m12) * t.m21 < 0)
            p.scaleY = -p.scaleY;
        // With a zero x scale the first row has no direction, so rotation is taken as 0.
        p.rotation = p.scaleX != 0 ? std::atan2(t.m12, t.m11) : 0;
        p.translateX = t.m41;
        p.translateY = t.m42;
        p.translateZ = t.m43;
        return p;
    }

    Transform3D appliedTo(Transform3D t) const
    {
        // Only the planar scale, rotation, z scale and translation entries are rewritten, and any
        // shear in the planar entries is replaced by the pure scale-and-rotation form. Example:
        // scale 2 with rotation 0 gives m11 = m22 = 2 and m12 = m21 = 0.
        double c = std::cos(rotation), s = std::sin(rotation);
        t.m11 = float(scaleX * c);
        t.m12 = float(scaleX * s);
        t.m21 = float(-scaleY * s);
        t.m22 = float(scaleY * c);
        t.m33 = float(scaleZ);
        t.m41 = float(translateX);
        t.m42 = float(translateY);
        t.m43 = float(translateZ);
        return t;
    }
};

}  // namespace

Transform3D LayerProperties::transformToSuperlayer() const
{
    // Bounds space → anchor at the origin → layer transform → into place.
    float ax = bounds.origin.x + anchorPoint.x * bounds.size.width;
    float ay = bounds.origin.y + anchorPoint.y * bounds.size.height;
    return Transform3D::makeTranslation(-ax, -ay, 0)
        .concatenated(transform)
        .concatenated(Transform3D::makeTranslation(position.x, position.y, 0));
}

AffineTransform LayerProperties::affineToSuperlayer() const { return transformToSuperlayer().affinePart(); }

Rect LayerProperties::frame() const
{
    // With an identity transform the bounds origin cancels out. Example: position (200, 100), size
    // 100×50 and anchor (0.5, 0.5) give the frame (150, 75, 100, 50).
    if (transform.isIdentity()) {
        return {position.x - anchorPoint.x * bounds.size.width, position.y - anchorPoint.y * bounds.size.height,
            bounds.size.width, bounds.size.height};
    }
    // Otherwise the bounds are mapped by the affine part of the full transform.
    return affineToSuperlayer().apply(bounds);
}

AnimationValue LayerProperties::value(Property property) const
{
    // The transform is decomposed on every call, so reads of a transform sub-path match what
    // setPart builds.
    auto parts = PlanarParts::of(transform);
    switch (property) {
    case Property::Unknown: return {};
    case Property::Transform: return transform;
    case Property::TransformScale: return parts.scaleX;
    case Property::TransformScaleX: return parts.scaleX;
    case Property::TransformScaleY: return parts.scaleY;
    case Property::TransformScaleZ: return parts.scaleZ;
    case Property::TransformRotationX:
    // Rotations about x or y are not tracked as parts; they always read as 0, and setting them
    // prepends a rotation matrix instead.
    case Property::TransformRotationY: return 0.0;
    case Property::TransformRotationZ: return parts.rotation;
    // Translation is reported as a Size; setValue accepts a Size or a Point for it.
    case Property::TransformTranslation: return Size(float(parts.translateX), float(parts.translateY));
    case Property::TransformTranslationX: return parts.translateX;
    case Property::TransformTranslationY: return parts.translateY;
    case Property::TransformTranslationZ: return parts.translateZ;
    case Property::Opacity: return double(opacity);
    case Property::Position: return position;
    case Property::PositionX: return double(position.x);
    case Property::PositionY: return double(position.y);
    case Property::Bounds: return bounds;
    case Property::BoundsOrigin: return bounds.origin;
    case Property::BoundsOriginX: return double(bounds.origin.x);
    case Property::BoundsOriginY: return double(bounds.origin.y);
    case Property::BoundsSize: return bounds.size;
    case Property::BoundsSizeWidth: return double(bounds.size.width);
    case Property::BoundsSizeHeight: return double(bounds.size.height);
    case Property::BackgroundColor: return backgroundColor;
    case Property::AnchorPoint: return anchorPoint;
    case Property::AnchorPointX: return double(anchorPoint.x);
    case Property::AnchorPointY: return double(anchorPoint.y);
    // The flag reads as 0 or 1 so it can be interpolated like a number and flipped at 0.5 when
    // written back.
    case Property::Hidden: return hidden ? 1.0 : 0.0;
    }
    // Reached only for an enum value outside the listed cases; it yields an empty value.
    return {};
}

bool LayerProperties::setValue(Property property, const AnimationValue& v)
{
    auto number = v.number();
    // A non-finite number is rejected before any property is looked at; a value that is not a
    // number passes here and is checked by each case.
    if (number && !std::isfinite(*number))
        return false;

    // setPart decomposes the current transform, changes one part and rebuilds the matrix; a value
    // that is not a number is rejected before anything changes.
    auto setPart = [&](auto member) {
        if (!number)
            return false;
        auto parts = PlanarParts::of(transform);
        member(parts, *number);
        transform = parts.appliedTo(transform);
        return true;
    };

    switch (property) {
    case Property::Unknown: return false;
    case Property::Transform:
        if (auto t = v.transform(); t && finite(*t)) {
            transform = *t;
            return true;
        }
        return false;
    // Setting the overall scale sets x, y and z alike, though reading it back returns only the x
    // scale.
    case Property::TransformScale: return setPart([](PlanarParts& p, double n) { p.scaleX = p.scaleY = p.scaleZ = n; });
    case Property::TransformScaleX: return setPart([](PlanarParts& p, double n) { p.scaleX = n; });
    case Property::TransformScaleY: return setPart([](PlanarParts& p, double n) { p.scaleY = n; });
    case Property::TransformScaleZ: return setPart([](PlanarParts& p, double n) { p.scaleZ = n; });
    case Property::TransformRotationZ: return setPart([](PlanarParts& p, double n) { p.rotation = n; });
    case Property::TransformTranslationX: return setPart([](PlanarParts& p, double n) { p.translateX = n; });
    case Property::TransformTranslationY: return setPart([](PlanarParts& p, double n) { p.translateY = n; });
    case Property::TransformTranslationZ: return setPart([](PlanarParts& p, double n) { p.translateZ = n; });
    case Property::TransformRotationX:
    case Property::TransformRotationY:
        // Turns about a planar axis happen before the rest of the transform.
        if (!number)
            return false;
        // The rotation is concatenated before the existing transform, so it turns the layer in
        // bounds space before the existing transform is applied; repeated sets accumulate rather
        // than replace.
        transform = Transform3D::makeRotation(*number, property == Property::TransformRotationX ? 1 : 0,
            property == Property::TransformRotationY ? 1 : 0, 0)
                        .concatenated(transform);
        return true;
    case Property::TransformTranslation: {
        // A Size is tried first, then a Point; either gives the x and y translation and leaves z
        // untouched.
        std::optional<Point> offset;
        if (auto s = v.size())
            offset = Point(s->width, s->height);
        else
            offset = v.point();
        if (!offset || !finite(*offset))
            return false;
        auto parts = PlanarParts::of(transform);
        parts.translateX = offset->x;
        parts.translateY = offset->y;
        transform = parts.appliedTo(transform);
        return true;
    }
    case Property::Opacity:
        if (!number)
            return false;
        opacity = float(*number);
        return true;
    case Property::Position:
        if (auto p = v.point(); p && finite(*p)) {
            position = *p;
            return true;
        }
        return false;
    case Property::PositionX:
        if (!number)
            return false;
        position.x = float(*number);
        return true;
    case Property::PositionY:
        if (!number)
            return false;
        position.y = float(*number);
        return true;
    case Property::Bounds:
        if (auto r = v.rect(); r && finite(*r)) {
            bounds = *r;
            return true;
        }
        return false;
    case Property::BoundsOrigin:
        if (auto p = v.point(); p && finite(*p)) {
            bounds.origin = *p;
            return true;
        }
        return false;
    case Property::BoundsOriginX:
        if (!number)
            return false;
        bounds.origin.x = float(*number);
        return true;
    case Property::BoundsOriginY:
        if (!number)
            return false;
        bounds.origin.y = float(*number);
        return true;
    case Property::BoundsSize:
        if (auto s = v.size(); s && finite(*s)) {
            bounds.size = *s;
            return true;
        }
        return false;
    case Property::BoundsSizeWidth:
        if (!number)
            return false;
        bounds.size.width = float(*number);
        return true;
    case Property::BoundsSizeHeight:
        if (!number)
            return false;
        bounds.size.height = float(*number);
        return true;
    case Property::BackgroundColor:
        if (auto c = v.color()) {
            backgroundColor = *c;
            return true;
        }
        return false;
    case Property::AnchorPoint:
        if (auto p = v.point(); p && finite(*p)) {
            anchorPoint = *p;
            return true;
        }
        return false;
    case Property::AnchorPointX:
        if (!number)
            return false;
        anchorPoint.x = float(*number);
        return true;
    case Property::AnchorPointY:
        if (!number)
            return false;
        anchorPoint.y = float(*number);
        return true;
    case Property::Hidden:
        // A flag has no in-between: an animated number flips it half way.
        if (!number)
            return false;
        // Example: 0.5 or more hides the layer, so 0.49 leaves it shown.
        hidden = *number >= 0.5;
        return true;
    }
    // Reached only for an enum value outside the listed cases.
    return false;
}

}  // namespace platform
