/*
 * Presents a landing page in its own full-screen window over an ad banner and later takes it down,
 * moving through the phases Idle, Opening, FadingIn, OnScreen and Closing. Opening can first grow
 * a dark panel from the banner to the application frame, or slide a snapshot of the banner to the
 * top, before fading the window in. Closing fades the window out, makes the previous key window
 * key again, reverses that opening animation and shows the banner again. Each animation callback
 * checks the phase, so a late or repeated call does nothing. A static weak slot records which
 * controller is on screen.
 */
#include "ads/landing/AdwickModalViewController.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Color.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"

#include <algorithm>

using namespace platform;

namespace {

// The on-screen slot: which controller's page is shown. Not an owner.
std::weak_ptr<AdwickModalViewController>& onScreenSlot()
{
    // Allocated on the heap and never freed, so no destructor runs for the slot at program exit.
    static auto* slot = new std::weak_ptr<AdwickModalViewController>;
    return *slot;
}

constexpr Color darkPanelColor = Color::fromWhite(0.2f, 0.9f);

}  // namespace

AdwickModalViewController::AdwickModalViewController() = default;

AdwickModalViewController::~AdwickModalViewController()
{
    // A controller that goes mid-presentation (only possible before its
    // first animation) leaves the screen as it found it.
    if (background_)
        background_->removeFromSuperview();
    if (screenshotOfAd_)
        screenshotOfAd_->removeFromSuperview();
    if (adView_)
        adView_->setHidden(false);
    if (modalWindow_)
        modalWindow_->setHidden(true);
}

std::shared_ptr<AdwickModalViewController> AdwickModalViewController::onScreen() { return onScreenSlot().lock(); }

std::shared_ptr<AdwickModalViewController> AdwickModalViewController::sharedSelf()
{
    return std::static_pointer_cast<AdwickModalViewController>(shared_from_this());
}

// Example: with another controller on screen the result is TransitionNone. A move-to-top request
// with two subviews in the key window is also TransitionNone, and any other request is returned
// unchanged.
int AdwickModalViewController::chooseTransition(bool anotherOnScreen, int requested, size_t keyWindowSubviewCount)
{
    if (anotherOnScreen)
        return TransitionNone;
    if (requested == TransitionAdMoveToTop && keyWindowSubviewCount != 1)
        return TransitionNone;
    return requested;
}

// The time is in proportion to the distance: y = 240 gives 240 / 480 × 0.8 = 0.4 seconds, and y =
// 0 gives 0.
double AdwickModalViewController::moveDuration(float y)
{
    return static_cast<float>(static_cast<double>(y) / 480.0 * 0.8);
}

// Only a window container moves the target below the status bar, by the frame's smaller side:
// 320×20 and 20×320 both give top 20. A hidden bar (empty rect) or a subview container gives top
// 0.
Rect AdwickModalViewController::moveTarget(bool containerIsWindow, const Rect& statusBarFrame, float windowWidth, float bannerHeight)
{
    float top = 0;
    if (containerIsWindow && !statusBarFrame.size.isEmpty())
        top = std::min(statusBarFrame.width(), statusBarFrame.height());
    return {0, top, windowWidth, bannerHeight};
}

bool AdwickModalViewController::isKeyWindow() const { return modalWindow_ && modalWindow_->isKeyWindow(); }

// The banner's frame is in its superview's coordinates and is converted into the container's. A
// banner without a superview gives its own frame unconverted, and no banner gives an empty rect.
Rect AdwickModalViewController::bannerRectIn(const View* container) const
{
    auto superview = adView_ ? adView_->superview() : nullptr;
    if (!superview)
        return adView_ ? adView_->frame() : Rect();
    return superview->convertRectToView(adView_->frame(), container);
}

// The stop callback holds only a weak pointer, so a pending animation does not keep the controller
// alive, and a stop after destruction does nothing.
void AdwickModalViewController::beginAnimation(const char* animationID, double duration,
    void (AdwickModalViewController::*stop)(const std::string&, bool, const std::any&), std::any context)
{
    std::weak_ptr<AdwickModalViewController> weak = sharedSelf();
    View::beginAnimations(animationID, std::move(context));
    View::setAnimationDuration(duration);
    View::setAnimationDelegate(weak);
    View::setAnimationDidStopSelector([weak, stop](const std::string& id, bool finished, const std::any& ctx) {
        if (auto self = weak.lock())
            ((*self).*stop)(id, finished, ctx);
    });
}

void AdwickModalViewController::commandeerScreenFromAdView(const std::shared_ptr<View>& adView, int animation)
{
    // One presentation at a time per controller.
    if (phase_ != Phase::Idle || !adView)
        return;
    auto self = sharedSelf();
    adView_ = adView;
    // The end-of-turn hold covers the current turn, and selfWhilePresenting_ keeps the controller
    // until adFinishAnimationDidStopWithAnimationID clears it.
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    selfWhilePresenting_ = self;
    phase_ = Phase::Opening;
    closeRequested_ = false;

    // When another controller is on screen its recorded previous key window is taken over, so
    // closing this page returns to the window that was key before either page.
    auto current = onScreen();
    if (current && current.get() != this)
        previousKeyWindow_ = current->previousKeyWindow();
    else
        previousKeyWindow_ = Application::shared().keyWindow();

    modalWindow_ = Window::create(Screen::mainScreen().bounds());
    auto contentView = view();
    modalWindow_->addSubview(contentView);
    loadViewWithBounds(contentView->bounds());

    auto keyWindow = Application::shared().keyWindow();
    size_t keySubviews = keyWindow ? keyWindow->subviews().size() : 0;
    // The chosen animation runs only when the banner is in a window; otherwise the opening stop
    // handler is called directly and the page simply fades in.
    transitionAnimation_ = chooseTransition(current && current.get() != this, animation, keySubviews);
    if (transitionAnimation_ == TransitionBackgroundExpand && adView_->window())
        startExpand();
    else if (transitionAnimation_ == TransitionAdMoveToTop && adView_->window())
        startMoveToTop();
    else
        adStartAnimationDidStopWithAnimationID(fadeInAnimationID, true, {});
}

void AdwickModalViewController::startExpand()
{
    auto window = adView_->window();
    Rect start = bannerRectIn(window.get());
    background_ = View::create(start);
    background_->setBackgroundColor(darkPanelColor);
    window->addSubview(background_);
    beginAnimation(backgroundExpandAnimationID, backgroundDuration, &AdwickModalViewController::adStartAnimationDidStopWithAnimationID);
    // Set inside the animation block, so the panel grows from the banner's rect to the application
    // frame.
    background_->setFrame(Screen::mainScreen().applicationFrame());
    View::commitAnimations();
}

void AdwickModalViewController::startMoveToTop()
{
    auto& application = Application::shared();
    Rect statusBar = application.isStatusBarHidden() ? Rect() : application.statusBarFrame();
    auto window = adView_->window();
    std::shared_ptr<View> container = window;
    Rect applicationFrame = Screen::mainScreen().applicationFrame();
    // Example: with the status bar hidden and an application frame of 320×480, a 320×480 subview
    // gives 801 > 800, so the snapshot goes into that subview; a 320×460 subview gives 781 and the
    // window stays the container.
    if (window->subviews().size() == 1) {
        const auto& only = window->subviews().front();
        Rect b = only->bounds();
        if ((statusBar.height() + statusBar.width() + b.width() + b.height()) + 1.0f > applicationFrame.width() + applicationFrame.height())
            container = only;
    }

    auto picture = Compositor::snapshot(*adView_, Screen::mainScreen().scale(), Clock::shared().now());
    Rect start = bannerRectIn(container.get());
    screenshotOfAd_ = ImageView::create(start, picture);
    container->addSubview(screenshotOfAd_);
    // The hidden banner is replaced on screen by its snapshot, so only the picture moves.
    adView_->setHidden(true);

    Rect end = moveTarget(container == window, statusBar, window->bounds().width(), adView_->bounds().height());
    // A banner already at its target skips the move and goes straight to the fade-in.
    if (start == end) {
        adStartAnimationDidStopWithAnimationID(fadeInAnimationID, true, {});
        return;
    }
    beginAnimation(adMoveToTopAnimationID, moveDuration(start.y()), &AdwickModalViewController::adStartAnimationDidStopWithAnimationID,
        std::any(adView_));
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationCurve(ViewAnimationCurve::EaseIn);
    screenshotOfAd_->setFrame(end);
    View::commitAnimations();
}

void AdwickModalViewController::adStartAnimationDidStopWithAnimationID(const std::string&, bool, const std::any&)
{
    // Because of the phase check, a second stop notice, or one arriving after a close has begun,
    // does nothing.
    if (phase_ != Phase::Opening || !modalWindow_)
        return;
    phase_ = Phase::FadingIn;
    // Alpha is set to 0 before the window becomes visible, so it appears only through the fade.
    modalWindow_->setAlpha(0);
    modalWindow_->makeKeyAndVisible();
    beginAnimation(fadeInAnimationID, fadeDuration, &AdwickModalViewController::fadeInDidStop);
    modalWindow_->setAlpha(1.0f);
    View::commitAnimations();
}

void AdwickModalViewController::fadeInDidStop(const std::string&, bool, const std::any&)
{
    if (phase_ != Phase::FadingIn)
        return;
    auto self = sharedSelf();
    phase_ = Phase::OnScreen;
    // The earlier page is told to close only once this one is fully shown; it then runs its own
    // closing.
    if (auto previous = onScreen(); previous && previous.get() != this)
        previous->relinquishScreen();
    onScreenSlot() = self;
    landingPageDidAppear();
    // A close asked for while the page was opening happens now, once.
    if (closeRequested_ && phase_ == Phase::OnScreen) {
        closeRequested_ = false;
        relinquishScreen();
    }
}

void AdwickModalViewController::relinquishScreen()
{
    // A close during opening is only recorded, and fadeInDidStop carries it out; in Idle or
    // Closing a close does nothing, so repeated closes are harmless.
    switch (phase_) {
    case Phase::Opening:
    case Phase::FadingIn:
        closeRequested_ = true;
        return;
    case Phase::Idle:
    case Phase::Closing:
        return;
    case Phase::OnScreen:
        break;
    }
    auto self = sharedSelf();
    phase_ = Phase::Closing;
    // When the modal window is not key, the fade is skipped and teardown runs at once, before
    // landingPageDidDisappear.
    if (!isKeyWindow()) {
        if (isViewLoaded())
            view()->removeFromSuperview();
        adFinishAnimationDidStopWithAnimationID({}, true, {});
        landingPageDidDisappear();
        return;
    }
    beginAnimation(fadeOutAnimationID, fadeDuration, &AdwickModalViewController::fadeOutDidStop);
    modalWindow_->setAlpha(0);
    View::commitAnimations();
    // Called after commitAnimations, so the panel takes the view's frame at once, not as part of
    // the fade.
    if (background_ && isViewLoaded())
        background_->setFrame(view()->frame());
}

void AdwickModalViewController::fadeOutDidStop(const std::string&, bool, const std::any&)
{
    if (phase_ != Phase::Closing || !modalWindow_)
        return;
    if (isViewLoaded())
        view()->removeFromSuperview();
    landingPageDidDisappear();
    if (previousKeyWindow_)
        previousKeyWindow_->makeKeyAndVisible();

    // The closing reverses the opening: the panel shrinks back to the banner's rect, or the
    // snapshot returns to it with the duration worked out from that target's y. With neither,
    // teardown runs directly.
    if (background_) {
        auto window = adView_ ? adView_->window() : nullptr;
        beginAnimation(backgroundShrinkAnimationID, backgroundDuration, &AdwickModalViewController::adFinishAnimationDidStopWithAnimationID);
        background_->setFrame(bannerRectIn(window.get()));
        View::commitAnimations();
    } else if (screenshotOfAd_ && screenshotOfAd_->superview()) {
        auto container = screenshotOfAd_->superview();
        Rect target = bannerRectIn(container.get());
        beginAnimation(adMoveToTopAnimationID, moveDuration(target.y()), &AdwickModalViewController::adFinishAnimationDidStopWithAnimationID);
        View::setAnimationCurve(ViewAnimationCurve::EaseOut);
        screenshotOfAd_->setFrame(target);
        View::commitAnimations();
    } else {
        adFinishAnimationDidStopWithAnimationID(fadeOutAnimationID, true, {});
    }
}

void AdwickModalViewController::adFinishAnimationDidStopWithAnimationID(const std::string&, bool, const std::any&)
{
    if (phase_ != Phase::Closing)
        return;
    // The local keeps the controller alive while its members are cleared. The slot is cleared only
    // if it still names this controller, so a page that has already replaced it stays recorded.
    auto self = sharedSelf();
    if (background_) {
        background_->removeFromSuperview();
        background_.reset();
    }
    if (screenshotOfAd_) {
        screenshotOfAd_->removeFromSuperview();
        screenshotOfAd_.reset();
    }
    if (adView_) {
        adView_->setHidden(false);
        adView_.reset();
    }
    if (modalWindow_) {
        modalWindow_->setHidden(true);
        modalWindow_.reset();
    }
    previousKeyWindow_.reset();
    if (onScreenSlot().lock() == self)
        onScreenSlot().reset();
    // Back in Idle, commandeerScreenFromAdView accepts a new presentation.
    phase_ = Phase::Idle;
    // Released at the end of this turn, after the caller has returned.
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    selfWhilePresenting_.reset();
}
