#pragma once

#include "platform/ui/Animation.h"

#include <memory>

namespace platform {

class Image;

enum class TransitionType { FlipFromLeft, FlipFromRight };

// Replaces a layer's picture of its old content with its new content, turning
// it over about its vertical axis in perspective. The old picture is taken
// when the transition is set up; the new one is taken when it is added
// (cached) or drawn live from the layer's current tree when none is given.
class TransitionAnimation final : public Animation {
public:
    static std::shared_ptr<TransitionAnimation> create(TransitionType type);

    TransitionType type() const { return type_; }
    const std::shared_ptr<const Image>& fromImage() const { return fromImage_; }
    void setFromImage(std::shared_ptr<const Image> image) { fromImage_ = std::move(image); }
    const std::shared_ptr<const Image>& toImage() const { return toImage_; }
    void setToImage(std::shared_ptr<const Image> image) { toImage_ = std::move(image); }

    // Eased progress 0…1 at the given parent time, or nothing when inactive.
    std::optional<double> progress(double parentTime) const { return easedProgress(parentTime); }

    std::shared_ptr<Animation> clone() const override;
    // A transition changes no property; the compositor draws it.
    void apply(LayerProperties&, double) const override {}

private:
    explicit TransitionAnimation(TransitionType type) : type_(type) {}
    TransitionAnimation(const TransitionAnimation&) = default;

    TransitionType type_;
    std::shared_ptr<const Image> fromImage_;
    std::shared_ptr<const Image> toImage_;
};

}  // namespace platform
