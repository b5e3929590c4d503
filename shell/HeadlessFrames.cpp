/*
 * Decides from the compositor and the shared clock when a headless frame is wanted, due and drawn;
 * lastFrame_ and movedAtLastFrame_, set by didDraw, feed both nextDue and drawIfDue.
 */
#include "shell/HeadlessFrames.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"

namespace shell {

using namespace platform;

bool HeadlessFrames::changed(double now) const { return Compositor::needsDisplay(Application::shared().windows(), now); }

bool HeadlessFrames::moving(double now) const
{
    // One more frame after the last movement shows where it came to rest.
    return movedAtLastFrame_ || Compositor::isAnimating(Application::shared().windows(), now);
}

std::optional<double> HeadlessFrames::nextDue() const
{
    double now = Clock::shared().now();
    if (!changed(now) && !moving(now))
        return std::nullopt;
    // With the last frame at 1.0, now 1.005 gives 1.0 + 1/60, about 1.0167; now 1.03 gives 1.03.
    return lastFrame_ ? std::max(now, *lastFrame_ + interval) : now;
}

bool HeadlessFrames::drawIfDue(bool clockStandsStill)
{
    double now = Clock::shared().now();
    bool due = !lastFrame_ || now >= *lastFrame_ + interval;
    bool wanted = changed(now);
    // A change draws at once while the clock stands still; otherwise only a due frame draws, and
    // only if something changed or moves.
    if (!(wanted && clockStandsStill) && !(due && (wanted || moving(now))))
        return false;
    {
        RunLoop::WorkScope work;
        Compositor(scale_).displayWindows(Application::shared().windows(), now);
    }
    didDraw();
    return true;
}

void HeadlessFrames::didDraw()
{
    double now = Clock::shared().now();
    lastFrame_ = now;
    movedAtLastFrame_ = Compositor::isAnimating(Application::shared().windows(), now);
    ++count_;
}

}  // namespace shell
