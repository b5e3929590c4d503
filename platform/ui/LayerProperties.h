#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Transform3D.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/LayerKeyPath.h"

#include <string_view>

namespace platform {

// The animatable state of a layer. The model is one of these; the
// presentation is a copy with the running animations applied.
struct LayerProperties {
    Point position;           // of the anchor point, in the superlayer
    Rect bounds;
    Point anchorPoint {0.5f, 0.5f};
    Transform3D transform;
    float opacity = 1;
    Color backgroundColor = Color::clear();
    bool hidden = false;
    bool masksToBounds = false;

    // The frame the layer covers in its superlayer when its transform is
    // affine (the bounding box otherwise).
    Rect frame() const;
    // Maps a point of the layer's bounds to its superlayer and back.
    AffineTransform affineToSuperlayer() const;
    // The full 3-D map from the layer's bounds space to its superlayer.
    Transform3D transformToSuperlayer() const;

    AnimationValue value(LayerKeyPath::Property) const;
    // Applies a value; a value of the wrong shape, a non-finite number or an
    // unknown key path leaves the properties untouched and returns false.
    bool setValue(LayerKeyPath::Property, const AnimationValue&);
    AnimationValue value(std::string_view keyPath) const { return value(LayerKeyPath::parse(keyPath)); }
    bool setValue(std::string_view keyPath, const AnimationValue& v) { return setValue(LayerKeyPath::parse(keyPath), v); }

    bool operator==(const LayerProperties&) const = default;
};

}  // namespace platform
