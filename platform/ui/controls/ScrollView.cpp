/*
 * Turns finger touches into scrolling by moving the bounds origin, and plays back timed motions
 * for coasting, paging and animated scrolls. touchesBegan picks a content subview to receive the
 * touch, either at once or after a delay timer. touchesMoved turns the touch into a drag once the
 * finger passes the drag threshold, cancelling any content touch and recording offset samples.
 * touchesEnded and touchesCancelled call finishDrag, which derives a velocity from those samples
 * and asks ScrollPhysics for a release motion. startMotion then runs that motion with a repeating
 * frame timer that calls stepMotion until its duration has passed. Every offset change goes
 * through applyOffset, which calls the subclass hook, repositions the indicators and tells the
 * delegate.
 */
#include "platform/ui/controls/ScrollView.h"

#include "platform/core/Clock.h"
#include "platform/core/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/AnimationsDisabledScope.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/ScrollViewDelegate.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Period of the motion timer, so stepMotion moves the offset once per sixtieth of a second.
constexpr double frameInterval = 1.0 / 60;

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(const Rect& frame) { return std::make_shared<ScrollView>(frame); }

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView()
{
    // Both timers are invalidated so that neither fires for a view that is being destroyed.
    if (motionTimer_)
        motionTimer_->invalidate();
    if (delayTimer_)
        delayTimer_->invalidate();
}

void ScrollView::setContentSize(Size size)
{
    contentSize_ = size;
    // Indicator length and position depend on the content size, so they are recomputed whenever it
    // changes.
    updateIndicators();
}

bool ScrollView::canScrollHorizontally() const { return contentSize_.width > bounds().width(); }

bool ScrollView::canScrollVertically() const { return contentSize_.height > bounds().height(); }

void ScrollView::applyOffset(Point offset)
{
    // Skipping an unchanged offset keeps the delegate from hearing didScroll when nothing moved,
    // for example when two motion steps land on the same point.
    if (offset == contentOffset())
        return;
    // Keeps the view alive through the callbacks below, which may drop other references to it.
    auto self = sharedView();
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    updateIndicators();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    // Any running coast, page settle or earlier animation is stopped first, even when the new
    // offset is applied at once.
    stopMotion();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    ScrollPhysics::Motion motion {contentOffset(), offset, ScrollPhysics::AnimatedScrollDuration, ScrollPhysics::Curve::EaseInOut};
    // An empty motion starts no timer, so the delegate gets no end-of-animation call.
    if (!motion.isEmpty())
        startMotion(motion, MotionKind::Animating);
}

void ScrollView::scrollToTop()
{
    if (scrollsToTop_ && contentOffset().y != 0)
        setContentOffset({contentOffset().x, 0}, true);
}

// Motion --------------------------------------------------------------------

void ScrollView::startMotion(const ScrollPhysics::Motion& motion, MotionKind kind)
{
    // Starting a motion always stops the previous one first, so at most one motion timer runs.
    stopMotion();
    motion_ = motion;
    motionKind_ = kind;
    // Positions are computed from the time elapsed since this moment, not from a count of ticks,
    // so late timer ticks do not slow the motion down.
    motionStart_ = Clock::shared().now();
    decelerating_ = kind == MotionKind::Decelerating;
    setIndicatorsVisible(true);
    std::weak_ptr<View> weakSelf = sharedView();
    // The timer holds only a weak pointer, and on its first tick after the view is gone it
    // invalidates itself.
    motionTimer_ = Timer::scheduled(frameInterval, true, [weakSelf](Timer& timer) {
        if (auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock()))
            self->stepMotion();
        else
            timer.invalidate();
    });
}

void ScrollView::stepMotion()
{
    auto self = sharedView();
    double elapsed = Clock::shared().now() - motionStart_;
    // The kind is saved before applyOffset because the delegate's didScroll may start or stop a
    // motion. If motionKind_ changed in the meantime, this step must not end the new motion.
    MotionKind kind = motionKind_;
    applyOffset(ScrollPhysics::position(motion_, elapsed));
    if (motionKind_ != kind || elapsed < motion_.duration)
        return;
    stopMotion();
    setIndicatorsVisible(false);
    if (auto d = delegate()) {
        if (kind == MotionKind::Decelerating)
            d->scrollViewDidEndDecelerating(*this);
        else
            d->scrollViewDidEndScrollingAnimation(*this);
    }
}

// Clears the kind and the decelerating flag but leaves the indicators as they are; callers that
// end a motion for good hide the indicators themselves.
void ScrollView::stopMotion()
{
    if (motionTimer_)
        motionTimer_->invalidate();
    motionTimer_.reset();
    motionKind_ = MotionKind::None;
    decelerating_ = false;
}

// Velocity of the content offset in points per second. With samples at t=0.00, y=100 and t=0.05,
// y=80, both inside the window, the result is (80−100)/0.05 = −400.
Point ScrollView::velocity() const
{
    if (samples_.size() < 2)
        return {};
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    // The last sample always passes this test. If every earlier sample is older than
    // VelocityWindow, first ends up as the last sample, dt is zero and the velocity is zero, so a
    // finger that paused before lifting does not fling.
    for (const auto& sample : samples_) {
        if (last.time - sample.time <= ScrollPhysics::VelocityWindow) {
            first = &sample;
            break;
        }
    }
    double dt = last.time - first->time;
    if (dt <= 1e-6)
        return {};
    return {float((last.offset.x - first->offset.x) / dt), float((last.offset.y - first->offset.y) / dt)};
}

// Touches -------------------------------------------------------------------

std::shared_ptr<View> ScrollView::hitTest(Point point, const Event* event)
{
    auto hit = View::hitTest(point, event);
    // Any hit inside the view tree is claimed by the scroll view itself, which then forwards it.
    // With scrolling disabled, subviews receive their touches directly.
    if (!hit || !scrollEnabled_)
        return hit;
    return sharedView();
}

void ScrollView::forward(Phase phase, const TouchSet& touches, const Event& event)
{
    // Copied so the target stays alive even if its handler causes contentTarget_ to be reset.
    auto target = contentTarget_;
    if (!target)
        return;
    // While forwarding_ is set, touches that reach this view's own handlers go to View's handling
    // instead of starting or moving a scroll.
    forwarding_ = true;
    switch (phase) {
    case Phase::Began:
        // Set before delivery so later phases know the content has seen Began and is owed Moved,
        // Ended or Cancelled.
        contentTouchDelivered_ = true;
        target->touchesBegan(touches, event);
        break;
    case Phase::Moved:
        target->touchesMoved(touches, event);
        break;
    case Phase::Ended:
        target->touchesEnded(touches, event);
        break;
    case Phase::Cancelled:
        target->touchesCancelled(touches, event);
        break;
    }
    forwarding_ = false;
}

void ScrollView::deliverDelayedBegan()
{
    delayTimer_.reset();
    if (!tracking_ || dragging_ || contentTouchDelivered_ || !contentTarget_)
        return;
    auto self = sharedView();
    auto touches = std::move(delayedTouches_);
    delayedTouches_.clear();
    // The rebuilt Event carries the original timestamp, so the content sees when the touch
    // actually began.
    forward(Phase::Began, touches, Event(touches, delayedTimestamp_));
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (forwarding_)
        return View::touchesBegan(touches, event);
    if (touches.empty())
        return;
    auto self = sharedView();
    double now = Clock::shared().now();
    tracking_ = true;
    dragging_ = false;
    // A touch that lands during a motion stops it and remembers doing so, so that touchesEnded can
    // settle the content instead of leaving it part-way.
    stoppedMotion_ = motionKind_ != MotionKind::None;
    if (stoppedMotion_)
        stopMotion();
    // Measured with a null view rather than this one, so the start point does not shift as the
    // bounds origin moves under the finger.
    touchStart_ = touches.front()->locationInView(nullptr);
    offsetAtTouch_ = contentOffset();
    samples_ = {{now, offsetAtTouch_}};
    contentTarget_.reset();
    contentTouchDelivered_ = false;
    cancelDelayedDelivery();
    // A finger that stops a moving scroll view only catches it; it taps nothing.
    if (!stoppedMotion_) {
        // Uses View's hitTest because this class's override would return the scroll view itself.
        auto hit = View::hitTest(touches.front()->locationInView(this), &event);
        if (hit && hit.get() != this)
            contentTarget_ = hit;
    }
    if (!contentTarget_)
        return;
    // Without a delay, or when scrolling is off and no drag can claim the touch, the content gets
    // Began immediately.
    if (!delaysContentTouches_ || !scrollEnabled_) {
        forward(Phase::Began, touches, event);
        return;
    }
    delayedTouches_ = touches;
    delayedTimestamp_ = event.timestamp();
    std::weak_ptr<View> weakSelf = sharedView();
    delayTimer_ = Timer::scheduled(ScrollPhysics::ContentTouchDelay, false, [weakSelf](Timer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock()))
            self->deliverDelayedBegan();
    });
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (forwarding_)
        return View::touchesMoved(touches, event);
    if (!tracking_ || touches.empty())
        return;
    auto self = sharedView();
    Point finger = touches.front()->locationInView(nullptr);
    Point delta = finger - touchStart_;
    bool horizontal = canScrollHorizontally();
    bool vertical = canScrollVertically();
    if (!dragging_) {
        // Only axes that can scroll count. With content that is only taller than the view, a
        // sideways move of 30 and a vertical move of 3 give along = 3.
        float along = std::max(horizontal ? std::fabs(delta.x) : 0.0f, vertical ? std::fabs(delta.y) : 0.0f);
        // Once the content holds a touch it may not lose, no drag can begin for the rest of this
        // touch.
        bool contentKeepsTouch = contentTouchDelivered_ && !canCancelContentTouches_;
        if (!scrollEnabled_ || along <= ScrollPhysics::DragThreshold || contentKeepsTouch) {
            if (contentTouchDelivered_)
                forward(Phase::Moved, touches, event);
            return;
        }
        // Crossing the threshold claims the touch for dragging: pending delivery is dropped,
        // content that already received Began gets Cancelled, and the target is forgotten.
        cancelDelayedDelivery();
        if (contentTouchDelivered_)
            forward(Phase::Cancelled, touches, event);
        contentTarget_.reset();
        contentTouchDelivered_ = false;
        dragging_ = true;
        stoppedMotion_ = false;
        setIndicatorsVisible(true);
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(*this);
        // The delegate may have ended tracking in willBeginDragging, for example through
        // touchesCancelled. If so, this move must not scroll.
        if (!tracking_)
            return;
    }
    Size boundsSize = bounds().size;
    Point maximum = ScrollPhysics::maximumOffset(contentSize_, boundsSize);
    // The offset moves opposite to the finger: a finger moving 40 down from offset 100 gives raw =
    // 60. Overshoot past either end is rubber-banded when bounces_ is set and clamped otherwise.
    // An axis that cannot scroll keeps its starting offset.
    auto axis = [this](float start, float moved, float max, float dimension, bool enabled) {
        if (!enabled)
            return start;
        float raw = start - moved;
        if (raw < 0)
            return bounces_ ? ScrollPhysics::rubberBand(raw, dimension) : 0.0f;
        if (raw > max)
            return bounces_ ? max + ScrollPhysics::rubberBand(raw - max, dimension) : max;
        return raw;
    };
    Point offset {axis(offsetAtTouch_.x, delta.x, maximum.x, boundsSize.width, horizontal),
        axis(offsetAtTouch_.y, delta.y, maximum.y, boundsSize.height, vertical)};
    double now = Clock::shared().now();
    samples_.push_back({now, offset});
    // The front sample is dropped only while the next one is also outside the window, so one
    // sample just older than the window survives and at least two always remain.
    while (samples_.size() > 2 && now - samples_[1].time > ScrollPhysics::VelocityWindow)
        samples_.pop_front();
    applyOffset(offset);
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (forwarding_)
        return View::touchesEnded(touches, event);
    if (!tracking_)
        return;
    auto self = sharedView();
    tracking_ = false;
    cancelDelayedDelivery();
    if (dragging_) {
        // A sample at release time means a pause before lifting lowers the velocity, down to zero
        // if the pause is longer than VelocityWindow.
        samples_.push_back({Clock::shared().now(), contentOffset()});
        finishDrag(false);
        return;
    }
    if (contentTarget_) {
        // On a quick tap the delay has not expired yet, so the content gets Began and Ended back
        // to back.
        if (!contentTouchDelivered_)
            forward(Phase::Began, touches, event);
        forward(Phase::Ended, touches, event);
    }
    contentTarget_.reset();
    contentTouchDelivered_ = false;
    if (stoppedMotion_) {
        // Let go of a scroll view that was caught mid-way: settle it.
        stoppedMotion_ = false;
        // Released with zero velocity; if the resulting motion is empty, the content stays where
        // it was caught.
        auto motion = releaseMotion({});
        if (!motion.isEmpty())
            startMotion(motion, MotionKind::Decelerating);
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (forwarding_)
        return View::touchesCancelled(touches, event);
    if (!tracking_)
        return;
    auto self = sharedView();
    tracking_ = false;
    cancelDelayedDelivery();
    // The content hears Cancelled only if it received Began, and a cancelled drag ends with zero
    // velocity.
    if (contentTouchDelivered_)
        forward(Phase::Cancelled, touches, event);
    contentTarget_.reset();
    contentTouchDelivered_ = false;
    if (dragging_)
        finishDrag(true);
}

ScrollPhysics::Motion ScrollView::releaseMotion(Point velocity) const
{
    if (pagingEnabled_)
        return ScrollPhysics::paging(contentOffset(), velocity, offsetAtTouch_, contentSize_, bounds().size);
    return ScrollPhysics::deceleration(contentOffset(), velocity, contentSize_, bounds().size);
}

void ScrollView::cancelDelayedDelivery()
{
    if (delayTimer_)
        delayTimer_->invalidate();
    delayTimer_.reset();
    delayedTouches_.clear();
}

void ScrollView::finishDrag(bool cancelled)
{
    auto self = sharedView();
    dragging_ = false;
    Point v = cancelled ? Point {} : velocity();
    // Cleared so that no later gesture reuses these samples.
    samples_.clear();
    auto motion = releaseMotion(v);
    bool willDecelerate = !motion.isEmpty();
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) {
        setIndicatorsVisible(false);
        return;
    }
    // The delegate's didEndDragging may have started a motion, for example an animated
    // setContentOffset. In that case the release motion is dropped rather than replacing it.
    if (tracking_ || motionKind_ != MotionKind::None)
        return;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    startMotion(motion, MotionKind::Decelerating);
}

// Indicators ----------------------------------------------------------------

void ScrollView::layoutSubviews() { updateIndicators(); }

void ScrollView::setIndicatorsVisible(bool visible)
{
    // Refreshing first creates or removes the indicators to match the current content before their
    // alpha is set.
    updateIndicators();
    if (!horizontalIndicator_ && !verticalIndicator_)
        return;
    // They show at once when scrolling starts and fade once it is over.
    if (!visible) {
        // Showing is immediate; only the fade-out is animated.
        View::beginAnimations("ScrollIndicatorsFade");
        View::setAnimationDuration(0.3);
    }
    for (auto* indicator : {&horizontalIndicator_, &verticalIndicator_}) {
        if (*indicator)
            (*indicator)->setAlpha(visible ? 1.0f : 0.0f);
    }
    if (!visible)
        View::commitAnimations();
}

void ScrollView::updateIndicators()
{
    constexpr float thickness = ControlStyle::IndicatorThickness;
    constexpr float inset = 2;
    Rect b = bounds();
    auto place = [&](std::shared_ptr<View>& indicator, bool wanted, bool horizontal) {
        if (!wanted) {
            if (indicator)
                indicator->removeFromSuperview();
            indicator.reset();
            return;
        }
        if (!indicator) {
            indicator = View::create();
            indicator->setBackgroundColor(ControlStyle::IndicatorColor);
            indicator->setUserInteractionEnabled(false);
            indicator->setAlpha(0);
        }
        // track is the visible length minus both insets and one thickness, which keeps the two
        // indicators from overlapping in the corner. length scales track by visible/content, with
        // a floor of twice the thickness. In a 400-point view over 1600 of content, offset 600 is
        // half the scrollable 1200, so the indicator sits halfway along track − length.
        float content = horizontal ? contentSize_.width : contentSize_.height;
        float visible = horizontal ? b.width() : b.height();
        float offset = horizontal ? b.x() : b.y();
        float track = visible - 2 * inset - thickness;
        float length = std::max(2 * thickness, track * visible / content);
        // The divisor is floored at 1 to avoid dividing by zero, and the clamp keeps a
        // rubber-banded offset from pushing the indicator out of its track.
        float position = std::clamp(offset / std::max(1.0f, content - visible), 0.0f, 1.0f) * (track - length);
        // Frames are in bounds coordinates, which include the offset, so the indicators stay fixed
        // on screen while the content scrolls beneath them.
        Rect frame = horizontal ? Rect {b.x() + inset + position, b.maxY() - inset - thickness, length, thickness}
                                : Rect {b.maxX() - inset - thickness, b.y() + inset + position, thickness, length};
        {
            // The frame is set with animations disabled so the indicator follows the offset
            // exactly, even inside the fade animation.
            AnimationsDisabledScope noAnimations;
            indicator->setFrame(frame);
        }
        // Re-adding the indicator puts it at the top of the subviews, so content added later does
        // not cover it.
        if (indicator->superview().get() != this || subviews().back() != indicator)
            addSubview(indicator);
    };
    // An indicator exists only when its flag is set and the content overflows that axis.
    place(horizontalIndicator_, showsHorizontalIndicator_ && contentSize_.width > b.width(), true);
    place(verticalIndicator_, showsVerticalIndicator_ && contentSize_.height > b.height(), false);
}

}  // namespace platform
