#pragma once

#include "platform/ui/View.h"
#include "platform/ui/controls/ScrollPhysics.h"

#include <deque>
#include <memory>

namespace platform {

class ScrollViewDelegate;
class Timer;

// A window onto content larger than itself. The content offset is the origin
// of the bounds; subviews are placed in content coordinates.
//
// A finger that moves more than a few points drags the content; on release it
// coasts to rest (decelerating) or, with paging, settles on a whole page.
// Touches meant for the content are held back for a moment (delaysContent-
// Touches) so a drag can claim them, and a drag that starts after they were
// delivered cancels them (canCancelContentTouches).
class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {});
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size);
    Point contentOffset() const { return bounds().origin; }
    // Stops any motion. Animated changes report didEndScrollingAnimation.
    void setContentOffset(Point, bool animated = false);

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool flag) { pagingEnabled_ = flag; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool flag) { scrollEnabled_ = flag; }
    bool bounces() const { return bounces_; }
    void setBounces(bool flag) { bounces_ = flag; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool flag) { showsHorizontalIndicator_ = flag; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool flag) { showsVerticalIndicator_ = flag; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool flag) { scrollsToTop_ = flag; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool flag) { delaysContentTouches_ = flag; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool flag) { canCancelContentTouches_ = flag; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // What a tap on the status bar does: an animated scroll to the top, when
    // scrollsToTop is set and the content is not there already.
    void scrollToTop();

    // Touches anywhere on the scroll view come to it first; it hands them on
    // to the content view under the finger.
    std::shared_ptr<View> hitTest(Point, const Event*) override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;
    void layoutSubviews() override;

protected:
    // Subclasses that lay out content by offset (the table) hook in here.
    virtual void contentOffsetDidChange() {}

private:
    enum class MotionKind { None, Decelerating, Animating };
    enum class Phase { Began, Moved, Ended, Cancelled };

    void applyOffset(Point);
    void startMotion(const ScrollPhysics::Motion&, MotionKind);
    void stepMotion();
    void stopMotion();
    void finishDrag(bool cancelled);
    // Where the content goes when the finger lets go at this velocity.
    ScrollPhysics::Motion releaseMotion(Point velocity) const;
    void cancelDelayedDelivery();
    void forward(Phase, const TouchSet&, const Event&);
    void deliverDelayedBegan();
    Point velocity() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void updateIndicators();
    void setIndicatorsVisible(bool);

    Size contentSize_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    bool pagingEnabled_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;

    // The finger.
    bool tracking_ = false;
    bool dragging_ = false;
    bool stoppedMotion_ = false;
    Point touchStart_;
    Point offsetAtTouch_;
    struct Sample {
        double time;
        Point offset;
    };
    std::deque<Sample> samples_;

    // Touches for the content.
    std::shared_ptr<View> contentTarget_;
    bool contentTouchDelivered_ = false;
    bool forwarding_ = false;
    std::shared_ptr<Timer> delayTimer_;
    TouchSet delayedTouches_;
    double delayedTimestamp_ = 0;

    // Coasting, paging and animated scrolls.
    MotionKind motionKind_ = MotionKind::None;
    bool decelerating_ = false;
    ScrollPhysics::Motion motion_;
    double motionStart_ = 0;
    std::shared_ptr<Timer> motionTimer_;

    std::shared_ptr<View> horizontalIndicator_;
    std::shared_ptr<View> verticalIndicator_;
};

}  // namespace platform
