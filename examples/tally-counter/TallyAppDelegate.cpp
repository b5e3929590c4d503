/*
 * Builds a counter screen in which a button raises a count shown in a large label, and requests a
 * banner ad at launch. The banner joins the window only in didReceiveAd, which also schedules a
 * repeating timer that asks for fresh ads. didFailToReceiveAd drops the banner, so a running timer
 * then finds nothing to refresh. Both callbacks hold the delegate weakly, and shared_from_this
 * requires the delegate to be owned by a shared_ptr.
 */
#include "TallyAppDelegate.h"

#include "ads/core/AdwickView.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"

using namespace platform;

// The timer is held weakly; if it still exists, it is invalidated so it stops firing once the
// delegate is gone.
TallyAppDelegate::~TallyAppDelegate()
{
    if (auto timer = refreshTimer_.lock())
        timer->invalidate();
}

void TallyAppDelegate::applicationDidFinishLaunching(Application&)
{
    // Without a window, nothing is built and no ad is requested.
    if (!window_)
        return;
    auto screen = View::create(Rect(0, 20, 320, 460));
    screen->setBackgroundColor(Color(0.96f, 0.94f, 0.88f, 1));

    auto title = Label::create(Rect(0, 24, 320, 30));
    title->setText("Tally Counter");
    title->setFont(Font::boldSystemFont(22));
    title->setTextAlignment(TextAlignment::Center);
    screen->addSubview(title);

    countLabel_ = Label::create(Rect(0, 110, 320, 90));
    countLabel_->setFont(Font::boldSystemFont(72));
    countLabel_->setTextAlignment(TextAlignment::Center);
    countLabel_->setText("0");
    screen->addSubview(countLabel_);

    auto button = Button::create(Button::Type::RoundedRect, Rect(90, 250, 140, 50));
    button->setTitle("Count");
    // The weak capture keeps the button's handler from holding the delegate alive. A tap that
    // arrives after the delegate is destroyed does nothing.
    std::weak_ptr<TallyAppDelegate> weakSelf = shared_from_this();
    button->addTarget(ControlEvent::TouchUpInside, [weakSelf](Control&) {
        if (auto self = weakSelf.lock())
            self->count();
    });
    screen->addSubview(button);

    window_->addSubview(screen);
    window_->makeKeyAndVisible();

    // The banner starts its first request at once; it joins the screen when
    // an ad has arrived.
    banner_ = AdwickView::requestAdWithDelegate(std::weak_ptr<AdwickDelegate>(shared_from_this()));
}

void TallyAppDelegate::count()
{
    ++count_;
    // countLabel_ is created only in applicationDidFinishLaunching, so count must not run before
    // launch has built the screen.
    countLabel_->setText(std::to_string(count_));
    Log::write("Tally: count " + std::to_string(count_));
}

AdwickDelegate::NullableAnswer<Color> TallyAppDelegate::adBackgroundColor()
{
    return std::optional<Color>(Color(0.18f, 0.31f, 0.24f, 1));
}

AdwickDelegate::NullableAnswer<Color> TallyAppDelegate::primaryTextColor()
{
    return std::optional<Color>(Color::white());
}

void TallyAppDelegate::didReceiveAd(AdwickView& banner)
{
    // Sent once, for the banner's first ad: from now on the banner stays on
    // screen and is asked for a fresh ad every minute.
    Log::write("Tally: ad shown");
    // Places the banner along the bottom of a 480-point-high screen, with its top at 480 less the
    // banner height.
    banner.setFrame(Rect(0, 480 - AdwickView::bannerHeight, AdwickView::bannerWidth, AdwickView::bannerHeight));
    window_->addSubview(banner.sharedView());
    std::weak_ptr<TallyAppDelegate> weakSelf = shared_from_this();
    refreshTimer_ = Timer::scheduled(refreshInterval, true, [weakSelf](Timer&) {
        // The timer keeps firing after didFailToReceiveAd resets banner_, but the request is then
        // skipped.
        if (auto self = weakSelf.lock(); self && self->banner_)
            self->banner_->requestFreshAd();
    });
}

void TallyAppDelegate::didFailToReceiveAd(AdwickView&)
{
    Log::write("Tally: no ad");
    banner_.reset();
}
