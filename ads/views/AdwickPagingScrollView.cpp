/*
 * Lays out pages side by side in a paging scroll view, each one bounds-width wide, over a
 * touch-forwarding view that holds their contents and passes touches to a delegate.
 * setNumberOfPages must come before addContentSubview, and it rebuilds both the forwarding view
 * and the page indicator. As the scroll view calls back, the page nearest the offset becomes the
 * indicator's current page, and each change is stored as a scroll record timed from the
 * container's first render. The indicator goes to full alpha while scrolling and fades back to
 * idlePageControlAlpha when dragging or a scroll animation ends.
 */
#include "ads/views/AdwickPagingScrollView.h"

#include "ads/views/AdwickFlexAdContainerView.h"
#include "ads/views/AdwickTouchForwardingView.h"
#include "platform/gfx/AffineTransform.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/ScrollView.h"

#include <algorithm>
#include <cmath>

using namespace platform;

std::shared_ptr<AdwickPagingScrollView> AdwickPagingScrollView::create(const Rect& frame, unsigned initialPage)
{
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<AdwickPagingScrollView> view(new AdwickPagingScrollView(frame, initialPage));
    // Subviews need the view's shared owner, which exists only after construction.
    view->addSubview(view->scrollView_);
    // The view is its own scroll delegate; the cast picks the ScrollViewDelegate base out of the
    // multiple bases.
    view->scrollView_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(view));
    return view;
}

AdwickPagingScrollView::AdwickPagingScrollView(const Rect& frame, unsigned initialPage)
    : View(frame), initialPage_(initialPage)
{
    setUiTag("scroll");
    // The inner scroll view fills the bounds, so one page is exactly one bounds width.
    scrollView_ = ScrollView::create(bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setCanCancelContentTouches(true);
    scrollView_->setDelaysContentTouches(true);
}

AdwickPagingScrollView::~AdwickPagingScrollView() = default;

void AdwickPagingScrollView::setNumberOfPages(unsigned count, std::weak_ptr<Responder> touchDelegate)
{
    numberOfPages_ = count;
    float w = scrollView_->bounds().width(), h = scrollView_->bounds().height();
    // Content width is one width per page, e.g. 3 pages in a 320-point view give 960 × height.
    scrollView_->setContentSize(Size(float(count) * w, h));

    if (touchForwardingView_)
        touchForwardingView_->removeFromSuperview();
    // The forwarding view spans every page, and index 0 puts it beneath the scroll view's other
    // subviews; the old one is removed first so that repeated calls do not stack them.
    touchForwardingView_ = AdwickTouchForwardingView::create(Rect(0, 0, float(count) * w, h), std::move(touchDelegate));
    scrollView_->insertSubview(touchForwardingView_, 0);

    if (pageControl_)
        pageControl_->removeFromSuperview();
    pageControl_ = PageControl::create();
    Size S = PageControl::sizeForNumberOfPages(int(count));
    // The indicator is centred horizontally in a 12-point strip along the bottom edge.
    pageControl_->setFrame(Rect((bounds().width() - S.width) * 0.5f, bounds().height() - 12.0f, S.width, 12.0f));
    // A single page gets no indicator; zero pages still show an empty one.
    pageControl_->setHidden(count == 1);
    pageControl_->setNumberOfPages(int(count));
    pageControl_->setCurrentPage(int(initialPage_));
    pageControl_->setAlpha(idlePageControlAlpha);
    pageControl_->setTransform(AffineTransform::makeScale(0.7f, 0.7f));
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

void AdwickPagingScrollView::addContentSubview(const std::shared_ptr<View>& view, unsigned page)
{
    // Content added before setNumberOfPages has nowhere to go and is dropped.
    if (!touchForwardingView_)
        return;
    Rect frame = view->frame();
    // The view's own x is kept within its page, so a view at x = 10 on page 2 of a 320-wide scroll
    // view ends up at 650.
    frame.origin.x += float(page) * scrollView_->bounds().width();
    view->setFrame(frame);
    touchForwardingView_->addSubview(view);
}

void AdwickPagingScrollView::viewDidAppear()
{
    // The jump to the initial page is not animated, so it shows no scrolling.
    scrollView_->setContentOffset(Point(float(initialPage_) * bounds().width(), 0), false);
    if (pageControl_) {
        pageControl_->setAlpha(1.0f);
        // The indicator flashes fully visible on appearing, then fades to idle over a second.
        fadePageControl(pageControlFadeDuration);
    }
    startAnimation(*this);
}

void AdwickPagingScrollView::fadePageControl(double seconds)
{
    if (!pageControl_)
        return;
    View::beginAnimations(fadeAnimationID);
    View::setAnimationDuration(seconds);
    View::setAnimationCurve(ViewAnimationCurve::EaseIn);
    View::setAnimationBeginsFromCurrentState(true);
    pageControl_->setAlpha(idlePageControlAlpha);
    View::commitAnimations();
}

void AdwickPagingScrollView::recordScrollToNewPage(unsigned page)
{
    auto container = containerView_.lock();
    // With no container, or once it is gone, the time is 0.
    storedScrolls_.push_back(AdwickSingleAdView::scrollRecord(page, container ? container->timeIntervalSinceFirstRender() : 0.0));
}

std::optional<Value> AdwickPagingScrollView::userInteractionHistory() const
{
    return AdwickSingleAdView::historyValue(storedScrolls_);
}

void AdwickPagingScrollView::scrollViewDidScroll(ScrollView& scrollView)
{
    float w = scrollView.bounds().width();
    if (!(w > 0) || !pageControl_ || numberOfPages_ == 0)
        return;
    // The page whose left edge is nearest the offset fills at least half the view.
    double x = scrollView.contentOffset().x;
    // With w = 320, an offset of 170 gives floor(0.03) + 1 = 1 and an offset of 150 gives
    // floor(-0.03) + 1 = 0.
    double nearest = std::floor((x - 0.5 * w) / w) + 1;
    // A bounce past either end is still the end page.
    unsigned page = unsigned(std::clamp(nearest, 0.0, double(numberOfPages_ - 1)));
    // Only a change of page is recorded, not every scroll callback.
    if (int(page) != pageControl_->currentPage()) {
        recordScrollToNewPage(page);
        pageControl_->setCurrentPage(int(page));
    }
    // The indicator stays bright while dragging or during programmatic scrolls, but not during a
    // fling's deceleration.
    if (!scrollView.isDecelerating())
        pageControl_->setAlpha(1.0f);
}

void AdwickPagingScrollView::scrollViewDidEndScrollingAnimation(ScrollView&) { fadePageControl(pageControlFadeDuration); }

void AdwickPagingScrollView::scrollViewDidEndDragging(ScrollView&, bool) { fadePageControl(pageControlFadeDuration); }
