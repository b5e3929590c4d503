#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/LayerProperties.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class Image;
class Timer;
class TransitionAnimation;
class View;

// The drawable state behind a view: model properties that code sets, the
// running animations, and the cached picture of the view's drawing. The
// presentation is the model with the animations applied at the clock's time.
//
// Adding an animation copies it and fixes its start: the transaction's shared
// time (or now), plus the animation's own begin time as a delay. Stop
// callbacks go to the animation's delegate on the main run loop, in the order
// the animations end; an animation that ran to its end is then removed unless
// it asked to stay.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create();
    ~Layer();

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const LayerProperties& model() const { return model_; }
    void setPosition(Point);
    void setBounds(const Rect&);
    void setAnchorPoint(Point);
    void setTransform(const Transform3D&);
    void setOpacity(float);
    void setBackgroundColor(const Color&);
    void setHidden(bool);
    void setMasksToBounds(bool);
    // Sets a property by key path (what view animation blocks use).
    bool setModelValue(LayerKeyPath::Property, const AnimationValue&);

    // The model with every running animation applied at `time` (default: now).
    LayerProperties presentation() const;
    LayerProperties presentationAt(double time) const;

    // Animations. An empty key never replaces; a key replaces (and stops) the
    // animation it held.
    void addAnimation(const std::shared_ptr<Animation>&, const std::string& key = {});
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !running_.empty(); }
    // Whether any animation still changes what is seen after `time`.
    bool isAnimatingAt(double time) const;

    struct ActiveTransition {
        std::shared_ptr<const TransitionAnimation> animation;
        double progress;
    };
    std::optional<ActiveTransition> activeTransitionAt(double time) const;

    // The cached picture of the view's drawing, in points with its own scale.
    // It covers contentsRect of the bounds, or (null rect) the whole bounds
    // as they are presented.
    const std::shared_ptr<const Image>& contents() const { return contents_; }
    const Rect& contentsRect() const { return contentsRect_; }
    void setContents(std::shared_ptr<const Image> image, const Rect& rect = Rect::null())
    {
        contents_ = std::move(image);
        contentsRect_ = contents_ ? rect : Rect::null();
    }

    // Draws the layer and its sublayers in its own bounds space (its
    // position, transform and opacity are not applied), as seen now.
    void renderInContext(GraphicsContext&) const;

    // The view this layer draws for; cleared when the view goes away.
    View* view() const { return view_; }

private:
    friend class View;
    Layer() = default;

    struct Running {
        uint64_t id;
        std::string key;
        std::shared_ptr<Animation> animation;
        double start;
        std::shared_ptr<Timer> endTimer;
        std::function<void()> releaseTransaction;
        bool stopped = false;
    };

    void animationReachedEnd(uint64_t id);
    void stop(Running&, bool finished);
    void removeRunning(std::vector<Running>::iterator);

    LayerProperties model_;
    std::shared_ptr<const Image> contents_;
    Rect contentsRect_ = Rect::null();
    std::vector<Running> running_;
    uint64_t nextId_ = 1;
    View* view_ = nullptr;
};

}  // namespace platform
