/*
 * Reports time as seconds since the epoch: the wall time read once at construction, plus how far
 * the steady clock has moved since then.
 */
#include "platform/core/SystemClock.h"

namespace platform {

SystemClock::SystemClock()
    : anchorWall_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count())
    , anchorSteady_(std::chrono::steady_clock::now())
{
}

double SystemClock::now() const
{
    return anchorWall_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorSteady_).count();
}

}  // namespace platform
