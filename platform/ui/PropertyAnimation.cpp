/*
 * Resolves a key path to a layer property once, when the path is set, then on each apply writes
 * the subclass's value for the current eased progress.
 */
#include "platform/ui/PropertyAnimation.h"

#include "platform/ui/LayerProperties.h"

namespace platform {

void PropertyAnimation::setKeyPath(std::string keyPath)
{
    keyPath_ = std::move(keyPath);
    property_ = LayerKeyPath::parse(keyPath_);
}

void PropertyAnimation::apply(LayerProperties& properties, double parentTime) const
{
    if (property_ == LayerKeyPath::Property::Unknown)
        return;
    auto progress = easedProgress(parentTime);
    // No progress means the animation is inactive at this time, and the layer keeps its value.
    if (!progress)
        return;
    properties.setValue(property_, valueAt(*progress, properties.value(property_)));
}

}  // namespace platform
