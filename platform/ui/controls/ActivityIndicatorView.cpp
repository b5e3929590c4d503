/*
 * Draws a wheel of spokes whose brightest spoke comes from the time elapsed on the shared clock
 * since animating began, not from a frame counter. startAnimating records the start time, shows
 * the view and schedules a repeating timer that only asks for a redraw once per spoke step.
 * drawRect then asks currentStep which spoke leads. stopAnimating cancels the timer and hides the
 * view when hidesWhenStopped is set.
 */
#include "platform/ui/controls/ActivityIndicatorView.h"

#include "platform/core/Clock.h"
#include "platform/core/Timer.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"

#include <cmath>
#include <numbers>

namespace platform {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(Style style)
{
    return std::make_shared<ActivityIndicatorView>(style);
}

// WhiteLarge is 37 points square; White and Gray are 20.
Size ActivityIndicatorView::sizeForStyle(Style style) { return style == Style::WhiteLarge ? Size {37, 37} : Size {20, 20}; }

ActivityIndicatorView::ActivityIndicatorView(Style style) : View({{}, sizeForStyle(style)}), style_(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Starts hidden because nothing animates yet and hidesWhenStopped_ starts true.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    // Stops the repeating timer. Its callback also invalidates it once it finds the view gone.
    if (timer_)
        timer_->invalidate();
}

void ActivityIndicatorView::setStyle(Style style)
{
    style_ = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool flag)
{
    hidesWhenStopped_ = flag;
    // While the wheel animates it stays visible; the flag takes effect at the next stop.
    if (!animating_)
        setHidden(flag);
}

void ActivityIndicatorView::startAnimating()
{
    if (animating_)
        return;
    animating_ = true;
    startTime_ = Clock::shared().now();
    setHidden(false);
    setNeedsDisplay();
    // The timer holds the view only weakly, so a view dropped while animating is not kept alive,
    // and the next tick ends the timer. The tick period is a twelfth of a second.
    std::weak_ptr<View> weakSelf = sharedView();
    timer_ = Timer::scheduled(SecondsPerTurn / SpokeCount, true, [weakSelf](Timer& timer) {
        if (auto self = weakSelf.lock())
            self->setNeedsDisplay();
        else
            timer.invalidate();
    });
}

void ActivityIndicatorView::stopAnimating()
{
    if (!animating_)
        return;
    animating_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::currentStep() const
{
    if (!animating_)
        return 0;
    // Elapsed time is clamped at zero in case the clock reads earlier than startTime_. For
    // example, 0.5 s gives floor(6) = 6, so spoke 6 leads; 1.25 s gives 15 % 12 = 3.
    double elapsed = std::max(0.0, Clock::shared().now() - startTime_);
    // A hair of tolerance so a timer firing exactly on the step sees that step.
    return int(std::floor(elapsed / SecondsPerTurn * SpokeCount + 1e-6)) % SpokeCount;
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    Point c = b.center();
    float radius = std::min(b.width(), b.height()) / 2;
    bool large = style_ == Style::WhiteLarge;
    Color color = style_ == Style::Gray ? Color::fromWhite(0.35f) : Color::white();
    float inner = radius * 0.45f;
    float width = large ? 4.0f : 2.2f;
    int head = currentStep();
    GraphicsStateSaver saver(context);
    context.setLineWidth(width);
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < SpokeCount; ++i) {
        // The brightest spoke leads; the ones behind it fade to a quarter.
        int behind = (head - i + SpokeCount) % SpokeCount;
        float alpha = animating_ ? std::max(0.25f, 1.0f - behind * 0.12f) : 0.25f + 0.75f * (i == 0);
        // Spoke 0 sits at -π/2, and each following spoke is 30° further on.
        double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / SpokeCount;
        float dx = float(std::cos(angle)), dy = float(std::sin(angle));
        context.setStrokeColor(color.withAlpha(alpha));
        context.beginPath();
        context.moveTo({c.x + dx * inner, c.y + dy * inner});
        // The outer end stops half a line width inside the radius, so the round cap stays within
        // the bounds.
        context.addLineTo({c.x + dx * (radius - width / 2), c.y + dy * (radius - width / 2)});
        context.strokePath();
    }
}

}  // namespace platform
