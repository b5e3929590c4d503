#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/LayerKeyPath.h"

#include <string>

namespace platform {

// An animation of one layer property named by a key path. The key path is
// kept as given; one the layer does not know makes the animation a no-op.
class PropertyAnimation : public Animation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath);
    LayerKeyPath::Property property() const { return property_; }

    void apply(LayerProperties&, double parentTime) const override;

protected:
    explicit PropertyAnimation(std::string keyPath) { setKeyPath(std::move(keyPath)); }
    PropertyAnimation(const PropertyAnimation&) = default;

    // The animated value at eased progress 0…1; `current` holds the layer's
    // value before this animation, for ends that were left unset.
    virtual AnimationValue valueAt(double progress, const AnimationValue& current) const = 0;

private:
    std::string keyPath_;
    LayerKeyPath::Property property_ = LayerKeyPath::Property::Unknown;
};

}  // namespace platform
