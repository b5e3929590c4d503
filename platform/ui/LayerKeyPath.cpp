/*
 * Turns a dotted key path into its layer property by scanning a fixed name table for an exact,
 * case-sensitive match; any other string, including the empty one or a partial path, yields
 * Unknown.
 */
#include "platform/ui/LayerKeyPath.h"

#include <array>
#include <utility>

namespace platform {

LayerKeyPath::Property LayerKeyPath::parse(std::string_view keyPath)
{
    // There are 29 names for 28 properties because the bare "transform.rotation" is a second name
    // for rotation about z, the same as "transform.rotation.z".
    static constexpr std::array<std::pair<std::string_view, Property>, 29> table {{
        {"transform", Property::Transform},
        {"transform.scale", Property::TransformScale},
        {"transform.scale.x", Property::TransformScaleX},
        {"transform.scale.y", Property::TransformScaleY},
        {"transform.scale.z", Property::TransformScaleZ},
        {"transform.rotation", Property::TransformRotationZ},
        {"transform.rotation.x", Property::TransformRotationX},
        {"transform.rotation.y", Property::TransformRotationY},
        {"transform.rotation.z", Property::TransformRotationZ},
        {"transform.translation", Property::TransformTranslation},
        {"transform.translation.x", Property::TransformTranslationX},
        {"transform.translation.y", Property::TransformTranslationY},
        {"transform.translation.z", Property::TransformTranslationZ},
        {"opacity", Property::Opacity},
        {"position", Property::Position},
        {"position.x", Property::PositionX},
        {"position.y", Property::PositionY},
        {"bounds", Property::Bounds},
        {"bounds.origin", Property::BoundsOrigin},
        {"bounds.origin.x", Property::BoundsOriginX},
        {"bounds.origin.y", Property::BoundsOriginY},
        {"bounds.size", Property::BoundsSize},
        {"bounds.size.width", Property::BoundsSizeWidth},
        {"bounds.size.height", Property::BoundsSizeHeight},
        {"backgroundColor", Property::BackgroundColor},
        {"anchorPoint", Property::AnchorPoint},
        {"anchorPoint.x", Property::AnchorPointX},
        {"anchorPoint.y", Property::AnchorPointY},
        {"hidden", Property::Hidden},
    }};
    // Names are compared as whole strings, so "transform." or "Opacity" do not match; a linear
    // scan is enough for a table of this size.
    for (const auto& [name, property] : table) {
        if (name == keyPath)
            return property;
    }
    return Property::Unknown;
}

}  // namespace platform
