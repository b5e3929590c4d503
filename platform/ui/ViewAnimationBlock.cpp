/*
 * Keeps a stack of open view animation blocks and turns each committed block into layer
 * animations. begin pushes a block, and while animations are enabled, views call willChange on the
 * current block to record each layer property's value before its first change. commit pops the
 * innermost block and builds one basic animation per recorded change, plus a flip transition when
 * a container was given, all sharing one timing setup. A BlockCallbacks object is the delegate of
 * every animation of a block and turns their many starts and stops into one will-start and one
 * did-stop call.
 */
#include "platform/ui/ViewAnimationBlock.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionAnimation.h"
#include "platform/ui/View.h"

#include <cmath>

namespace platform {

namespace {

// The innermost open block is at the back; enabled is shared by all blocks and is read both when
// recording and at commit.
struct BlockStack {
    std::vector<std::unique_ptr<ViewAnimationBlock>> open;
    bool enabled = true;
};

BlockStack& blocks()
{
    // Main-thread service; never freed.
    static auto* stack = new BlockStack;
    return *stack;
}

const char* keyPathName(LayerKeyPath::Property property)
{
    switch (property) {
    case LayerKeyPath::Property::Position: return "position";
    case LayerKeyPath::Property::Bounds: return "bounds";
    case LayerKeyPath::Property::Opacity: return "opacity";
    case LayerKeyPath::Property::Transform: return "transform";
    case LayerKeyPath::Property::BackgroundColor: return "backgroundColor";
    default: return "";
    }
}

std::string_view curveName(ViewAnimationCurve curve)
{
    switch (curve) {
    case ViewAnimationCurve::EaseInOut: return TimingFunction::EaseInEaseOut;
    case ViewAnimationCurve::EaseIn: return TimingFunction::EaseIn;
    case ViewAnimationCurve::EaseOut: return TimingFunction::EaseOut;
    case ViewAnimationCurve::Linear: return TimingFunction::Linear;
    }
    return TimingFunction::EaseInEaseOut;
}

// Collects the stops of one committed block's animations and calls its
// selectors once: will-start with the first start, did-stop after the last
// stop, finished only when every animation finished. It has no owner and
// keeps itself alive until then.
class BlockCallbacks final : public AnimationDelegate, public std::enable_shared_from_this<BlockCallbacks> {
public:
    // hasDelegate tells a delegate that has since died (selectors skipped) apart from no delegate
    // set at all (selectors run).
    BlockCallbacks(std::string animationID, std::any context, std::weak_ptr<void> delegate, bool hasDelegate,
        AnimationWillStartSelector willStart, AnimationDidStopSelector didStop)
        : animationID_(std::move(animationID))
        , context_(std::move(context))
        , delegate_(std::move(delegate))
        , hasDelegate_(hasDelegate)
        , willStart_(std::move(willStart))
        , didStop_(std::move(didStop))
    {
    }

    // Called once, before the animations are added: it sets how many stops to wait for and makes
    // the object own itself until the last one.
    void waitFor(int count)
    {
        outstanding_ = count;
        self_ = shared_from_this();
    }

    void animationDidStart(Animation&) override { start(); }

    // The block counts as finished only if each animation did: with three animations where one is
    // cut short, finished_ ends false. On the last stop the self-reference moves into a local so
    // the object outlives the selector calls, and start runs first so will-start comes before
    // did-stop even if no start was reported.
    void animationDidStop(Animation&, bool finished) override
    {
        finished_ = finished_ && finished;
        if (--outstanding_ > 0)
            return;
        auto keepAlive = std::move(self_);
        start();
        stop(finished_);
    }

    // started_ lets will-start fire at most once, though every animation of the block reports its
    // start.
    void start()
    {
        if (started_)
            return;
        started_ = true;
        auto delegate = delegate_.lock();
        if (willStart_ && (delegate || !hasDelegate_))
            willStart_(animationID_, context_);
    }

    void stop(bool finished)
    {
        auto delegate = delegate_.lock();
        if (didStop_ && (delegate || !hasDelegate_))
            didStop_(animationID_, finished, context_);
    }

private:
    std::string animationID_;
    std::any context_;
    std::weak_ptr<void> delegate_;
    bool hasDelegate_;
    AnimationWillStartSelector willStart_;
    AnimationDidStopSelector didStop_;
    std::shared_ptr<BlockCallbacks> self_;
    int outstanding_ = 0;
    bool started_ = false;
    bool finished_ = true;
};

}  // namespace

ViewAnimationBlock::ViewAnimationBlock(std::string animationID, std::any context)
    : animationID_(std::move(animationID)), context_(std::move(context))
{
}

void ViewAnimationBlock::begin(std::string animationID, std::any context)
{
    blocks().open.push_back(std::unique_ptr<ViewAnimationBlock>(new ViewAnimationBlock(std::move(animationID), std::move(context))));
}

void ViewAnimationBlock::commit()
{
    auto& open = blocks().open;
    if (open.empty())
        return;
    // The block is popped before it commits, so open() then returns the enclosing block; the
    // popped block is destroyed when this returns.
    auto block = std::move(open.back());
    open.pop_back();
    block->commitAnimations();
}

ViewAnimationBlock* ViewAnimationBlock::open()
{
    auto& open = blocks().open;
    return open.empty() ? nullptr : open.back().get();
}

// While animations are disabled, no block is current, so changes made then are not recorded.
ViewAnimationBlock* ViewAnimationBlock::current() { return blocks().enabled ? open() : nullptr; }

void ViewAnimationBlock::setEnabled(bool enabled) { blocks().enabled = enabled; }
bool ViewAnimationBlock::isEnabled() { return blocks().enabled; }

void ViewAnimationBlock::setDelegate(std::weak_ptr<void> delegate)
{
    delegate_ = std::move(delegate);
    hasDelegate_ = true;
}

// The from picture is taken now, before the block's changes are made, so the transition starts
// from the old content.
void ViewAnimationBlock::setTransition(ViewAnimationTransition transition, const std::shared_ptr<View>& container, bool cache)
{
    transition_ = transition;
    transitionContainer_ = container;
    transitionCache_ = cache;
    transitionFromImage_ = nullptr;
    if (container && transition != ViewAnimationTransition::None)
        transitionFromImage_ = Compositor::snapshot(*container, Screen::mainScreen().scale(), Clock::shared().now());
}

// Only the first change of each layer property is kept: setting opacity from 1 to 0.5 and then to
// 0 in one block records 1, and the animation runs from 1 to the final model value 0.
void ViewAnimationBlock::willChange(const std::shared_ptr<Layer>& layer, LayerKeyPath::Property property)
{
    for (const auto& change : changes_) {
        if (change.layer == layer && change.property == property)
            return;
    }
    changes_.push_back({layer, property, layer->model().value(property), layer->presentation().value(property)});
}

void ViewAnimationBlock::commitAnimations()
{
    auto callbacks = std::make_shared<BlockCallbacks>(animationID_, context_, delegate_, hasDelegate_, willStart_, didStop_);
    // A zero, negative, infinite or NaN duration, or animations turned off by commit time, leaves
    // the new values in place with no animation. A NaN or negative delay becomes 0, so -0.3 gives
    // 0.
    bool animates = duration_ > 0 && std::isfinite(duration_) && blocks().enabled;
    double delay = std::isfinite(delay_) ? std::max(0.0, delay_) : 0.0;

    struct Pending {
        std::shared_ptr<Layer> layer;
        std::shared_ptr<Animation> animation;
        std::string key;
    };
    std::vector<Pending> pending;
    auto configure = [&](Animation& animation) {
        animation.setDuration(duration_);
        animation.setBeginTime(delay);
        animation.setTimingFunction(TimingFunction::named(curveName(curve_)));
        // Hold the old value through the delay instead of jumping to the new one.
        animation.setFillMode(delay > 0 ? FillMode::Backwards : FillMode::Removed);
        animation.setDelegate(callbacks);
    };

    if (animates) {
        for (auto& change : changes_) {
            auto from = beginsFromCurrentState_ ? change.presentationValue : change.modelValue;
            // The end value is read at commit, so it is the last value set in the block.
            auto to = change.layer->model().value(change.property);
            auto animation = BasicAnimation::create(keyPathName(change.property), from, to);
            configure(*animation);
            pending.push_back({change.layer, animation, animation->keyPath()});
        }
        auto container = transitionContainer_.lock();
        if (container && transition_ != ViewAnimationTransition::None) {
            // Any transition other than FlipFromLeft flips from the right; the to picture is taken
            // only when cache is set.
            auto animation = TransitionAnimation::create(
                transition_ == ViewAnimationTransition::FlipFromLeft ? TransitionType::FlipFromLeft : TransitionType::FlipFromRight);
            animation->setFromImage(transitionFromImage_);
            if (transitionCache_)
                animation->setToImage(Compositor::snapshot(*container, Screen::mainScreen().scale(), Clock::shared().now()));
            configure(*animation);
            pending.push_back({container->sharedLayer(), animation, "transition"});
        }
    }

    if (pending.empty()) {
        // Nothing to animate: the block still reports, on the next turn.
        RunLoop::main().post([callbacks] {
            callbacks->start();
            callbacks->stop(true);
        });
        return;
    }
    // The count is set before any animation is added, so each later stop is counted against it.
    callbacks->waitFor(int(pending.size()));
    for (auto& p : pending)
        p.layer->addAnimation(p.animation, p.key);
}

}  // namespace platform
