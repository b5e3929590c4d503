#pragma once

#include "platform/gfx/Rect.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {
class ImageView;
class View;
class Window;
}

// The common base of the landing pages a tap on the banner opens. It takes
// the screen over from the banner with one of three opening transitions,
// shows the page in a window of its own above the application's, and gives
// the screen back with the matching closing transition. Subclasses build
// their content in loadViewWithBounds and hear of the page's arrival and
// departure through the two hooks.
//
// At most one landing page is on screen: a page opened while another is
// shown opens without transition and, once faded in, makes the old one go.
//
// A presenting controller keeps itself alive until its closing clean-up, so
// its owner may let go of it while its animations run.
class AdwickModalViewController : public platform::ViewController {
public:
    enum Transition { TransitionNone = 0, TransitionBackgroundExpand = 1, TransitionAdMoveToTop = 2 };

    static constexpr const char* backgroundExpandAnimationID = "AdwickModalBackgroundExpand";
    static constexpr const char* adMoveToTopAnimationID = "AdwickModalAdMoveToTop";
    static constexpr const char* fadeInAnimationID = "LandingPageFadeIn";
    static constexpr const char* fadeOutAnimationID = "LandingPageFadeOut";
    static constexpr const char* backgroundShrinkAnimationID = "AdwickModalBackgroundShrink";
    static constexpr double fadeDuration = 0.4;
    static constexpr double backgroundDuration = 0.4;

    AdwickModalViewController();
    ~AdwickModalViewController() override;

    // Starts a presentation from the banner (any view on screen).
    void commandeerScreenFromAdView(const std::shared_ptr<platform::View>& adView, int animation);
    // Ends it. Asked while the page is still opening, the close waits until
    // the page has appeared; asked again while closing, it does nothing.
    void relinquishScreen();

    // Hooks for the landing pages.
    virtual void loadViewWithBounds(const platform::Rect&) {}
    virtual void landingPageDidAppear() {}
    virtual void landingPageDidDisappear() {}

    bool isKeyWindow() const;
    // From the start of a presentation until its close begins.
    bool isPresenting() const { return phase_ == Phase::Opening || phase_ == Phase::FadingIn || phase_ == Phase::OnScreen; }
    std::shared_ptr<platform::Window> previousKeyWindow() const { return previousKeyWindow_; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }

    // Animation-stop callbacks; each may also be called directly.
    void adStartAnimationDidStopWithAnimationID(const std::string& animationID, bool finished, const std::any& context);
    void fadeInDidStop(const std::string& animationID, bool finished, const std::any& context);
    void fadeOutDidStop(const std::string& animationID, bool finished, const std::any& context);
    void adFinishAnimationDidStopWithAnimationID(const std::string& animationID, bool finished, const std::any& context);

    int transitionAnimation() const { return transitionAnimation_; }
    const std::shared_ptr<platform::View>& adView() const { return adView_; }
    const std::shared_ptr<platform::Window>& modalWindow() const { return modalWindow_; }
    const std::shared_ptr<platform::View>& background() const { return background_; }
    const std::shared_ptr<platform::ImageView>& screenshotOfAd() const { return screenshotOfAd_; }

    // The controller whose landing page is on screen, if any.
    static std::shared_ptr<AdwickModalViewController> onScreen();

    // The transition a presentation gets: none while another page is on
    // screen, none for a move to the top unless the key window holds
    // exactly one view, else the one asked for.
    static int chooseTransition(bool anotherOnScreen, int requested, size_t keyWindowSubviewCount);
    // Seconds the banner's picture takes to travel from or to `y`.
    static double moveDuration(float y);
    // Where the picture stops: the top strip of the container, below the
    // status bar only when the container is the window and the bar shows.
    static platform::Rect moveTarget(bool containerIsWindow, const platform::Rect& statusBarFrame, float windowWidth, float bannerHeight);

private:
    enum class Phase { Idle, Opening, FadingIn, OnScreen, Closing };

    std::shared_ptr<AdwickModalViewController> sharedSelf();
    platform::Rect bannerRectIn(const platform::View* container) const;
    void beginAnimation(const char* animationID, double duration,
        void (AdwickModalViewController::*stop)(const std::string&, bool, const std::any&), std::any context = {});
    void startExpand();
    void startMoveToTop();

    std::shared_ptr<platform::View> adView_;
    std::shared_ptr<platform::Window> previousKeyWindow_;
    std::shared_ptr<platform::Window> modalWindow_;
    int transitionAnimation_ = TransitionNone;
    std::shared_ptr<platform::View> background_;
    std::shared_ptr<platform::ImageView> screenshotOfAd_;
    Phase phase_ = Phase::Idle;
    bool closeRequested_ = false;
    std::shared_ptr<AdwickModalViewController> selfWhilePresenting_;
};
