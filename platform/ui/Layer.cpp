/*
 * Keeps a layer's model properties and its list of running animations, and derives the
 * presentation by applying each animation at its elapsed time. addAnimation clones the animation,
 * stamps it with the transaction's media time and schedules timers for the delegate's start
 * callback and for the end. Every way an animation ends (reaching its end, removal, replacement by
 * key, the layer's destruction) goes through stop, which notifies the delegate and releases the
 * transaction hold once. Timers capture only a weak pointer and an id, so a timer that fires after
 * the layer is gone or its entry is removed does nothing.
 */
#include "platform/ui/Layer.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TransitionAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<Layer> Layer::create() { return std::shared_ptr<Layer>(new Layer); }

Layer::~Layer()
{
    // A layer that goes away stops its animations unfinished, so whoever
    // waits for them (a view animation block) still hears back.
    for (auto& running : running_) {
        if (!running.stopped)
            stop(running, false);
    }
}

void Layer::setPosition(Point p) { model_.position = p; }
void Layer::setBounds(const Rect& r) { model_.bounds = r; }
void Layer::setAnchorPoint(Point p) { model_.anchorPoint = p; }
void Layer::setTransform(const Transform3D& t) { model_.transform = t; }
void Layer::setOpacity(float o) { model_.opacity = o; }
void Layer::setBackgroundColor(const Color& c) { model_.backgroundColor = c; }
void Layer::setHidden(bool h) { model_.hidden = h; }
void Layer::setMasksToBounds(bool m) { model_.masksToBounds = m; }
bool Layer::setModelValue(LayerKeyPath::Property property, const AnimationValue& value) { return model_.setValue(property, value); }

LayerProperties Layer::presentation() const { return presentationAt(Clock::shared().now()); }

LayerProperties Layer::presentationAt(double time) const
{
    // Animations are applied in the order they were added, each to the properties left by the ones
    // before it; stopped entries kept after completion are still applied, so their final values
    // stay visible.
    LayerProperties properties = model_;
    for (const auto& running : running_)
        running.animation->apply(properties, time - running.start);
    return properties;
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key)
{
    if (!animation)
        return;
    // The running entry holds the clone, not the caller's object; the caller can reuse or change
    // its animation without touching this run.
    auto copy = animation->clone();
    // Replacing by key stops the old animation as unfinished, so its delegate hears back on the
    // next run loop turn.
    if (!key.empty())
        removeAnimation(key);

    // The start is the transaction's shared media time, so animations added in one transaction
    // start together; the retained completion is released once, when this entry stops.
    Running running {nextId_++, key, copy, Transaction::mediaTime(), nullptr, Transaction::retainCompletion()};
    double now = Clock::shared().now();
    std::weak_ptr<Layer> weakSelf = weak_from_this();
    uint64_t id = running.id;

    if (copy->delegate()) {
        // A non-finite or negative begin time counts as no delay. Example: start 10, begin 0.5,
        // now 10.1 gives a start callback 0.4 from now.
        double begin = std::isfinite(copy->beginTime()) ? std::max(0.0, copy->beginTime()) : 0.0;
        Timer::scheduled(std::max(0.0, running.start + begin - now), false, [weakSelf, id](Timer&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The entry is looked up by id because entries may have been erased or replaced since
            // the timer was scheduled; a stopped one gets no start callback.
            for (auto& r : self->running_) {
                if (r.id != id || r.stopped)
                    continue;
                auto animation = r.animation;
                if (auto delegate = animation->delegate())
                    delegate->animationDidStart(*animation);
                return;
            }
        });
    }

    // An end time that is not finite (such as an animation that repeats forever) gets no end timer
    // and runs until it is removed.
    double end = running.start + copy->endTime();
    if (std::isfinite(end)) {
        running.endTimer = Timer::scheduled(std::max(0.0, end - now), false, [weakSelf, id](Timer&) {
            if (auto self = weakSelf.lock())
                self->animationReachedEnd(id);
        });
    }
    running_.push_back(std::move(running));
}

void Layer::stop(Running& running, bool finished)
{
    // Marking the entry stopped first keeps the timers and isAnimatingAt from treating it as live
    // while the delegate runs.
    running.stopped = true;
    if (running.endTimer)
        running.endTimer->invalidate();
    running.endTimer = nullptr;
    // Moving the release function out of the entry lets it run exactly once, from the
    // notification, even if the entry is later copied or stopped again.
    auto release = std::move(running.releaseTransaction);
    running.releaseTransaction = nullptr;
    auto animation = running.animation;
    // The notification captures the animation and the release function, not the layer, so it can
    // still run after the layer has been destroyed.
    auto notify = [animation, finished, release] {
        if (auto delegate = animation->delegate())
            delegate->animationDidStop(*animation, finished);
        if (release)
            release();
    };
    // A finished stop already runs inside the end timer and notifies at once; an unfinished stop
    // can come from removal or from the destructor, so it is posted to the main run loop to run
    // after the current change completes.
    if (finished)
        notify();
    else
        RunLoop::main().post(notify);
}

void Layer::animationReachedEnd(uint64_t id)
{
    auto it = std::find_if(running_.begin(), running_.end(), [id](const Running& r) { return r.id == id; });
    if (it == running_.end() || it->stopped)
        return;
    // The delegate may drop the view (and this layer) or change its
    // animations; finish the bookkeeping first and keep both alive.
    auto keepAlive = shared_from_this();
    // A copy is taken because erasing the entry invalidates the iterator and the delegate may
    // change running_ again.
    Running ended = *it;
    // An animation that stays after completion is kept as a stopped entry without its timer or
    // release hold, so the presentation keeps its last value.
    if (it->animation->isRemovedOnCompletion())
        running_.erase(it);
    else
        it->stopped = true, it->endTimer = nullptr, it->releaseTransaction = nullptr;
    stop(ended, true);
}

void Layer::removeRunning(std::vector<Running>::iterator it)
{
    // The entry is moved out and erased before stop, so the list is already consistent when the
    // delegate is reached.
    Running removed = std::move(*it);
    running_.erase(it);
    if (!removed.stopped)
        stop(removed, false);
}

void Layer::removeAnimation(const std::string& key)
{
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.key == key; });
    if (it != running_.end())
        removeRunning(it);
}

void Layer::removeAllAnimations()
{
    // Each removal erases the first entry, so the loop ends when the list is empty, even if
    // removal posts callbacks.
    while (!running_.empty())
        removeRunning(running_.begin());
}

void Layer::renderInContext(GraphicsContext& context) const
{
    // Once the view is gone, view_ is null and nothing is drawn.
    if (view_)
        Compositor::renderView(context, *view_, Clock::shared().now());
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const
{
    // Unkeyed entries store an empty key, so an empty key is refused here rather than matching one
    // of them.
    if (key.empty())
        return nullptr;
    for (const auto& running : running_) {
        if (running.key == key)
            return running.animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& running : running_) {
        // Unkeyed animations are left out; kept entries that have already completed are still
        // listed.
        if (!running.key.empty())
            keys.push_back(running.key);
    }
    return keys;
}

bool Layer::isAnimatingAt(double time) const
{
    return std::any_of(running_.begin(), running_.end(), [time](const Running& r) {
        // A stopped entry never counts. For a live one, a time before its start gives a negative
        // elapsed time and also counts as animating.
        return !r.stopped && time - r.start < r.animation->endTime();
    });
}

std::optional<Layer::ActiveTransition> Layer::activeTransitionAt(double time) const
{
    // Searching from the newest entry means the most recently added transition that reports
    // progress at this time wins.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        auto transition = std::dynamic_pointer_cast<const TransitionAnimation>(it->animation);
        if (!transition)
            continue;
        // progress returns no value when the transition is not active at that elapsed time, and
        // the search moves on to older entries.
        if (auto progress = transition->progress(time - it->start))
            return ActiveTransition {transition, *progress};
    }
    return std::nullopt;
}

}  // namespace platform
