#pragma once

#include <string>
#include <string_view>

namespace platform {

// An animatable layer property named by a dotted key path. Key paths the
// layer does not know parse to Unknown: they are kept on the animation and
// have no effect.
class LayerKeyPath {
public:
    enum class Property {
        Unknown,
        Transform,
        TransformScale,
        TransformScaleX,
        TransformScaleY,
        TransformScaleZ,
        TransformRotationX,
        TransformRotationY,
        TransformRotationZ,
        TransformTranslation,
        TransformTranslationX,
        TransformTranslationY,
        TransformTranslationZ,
        Opacity,
        Position,
        PositionX,
        PositionY,
        Bounds,
        BoundsOrigin,
        BoundsOriginX,
        BoundsOriginY,
        BoundsSize,
        BoundsSizeWidth,
        BoundsSizeHeight,
        BackgroundColor,
        AnchorPoint,
        AnchorPointX,
        AnchorPointY,
        Hidden,
    };

    static Property parse(std::string_view keyPath);
};

}  // namespace platform
