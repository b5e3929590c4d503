#include "platform/ui/DrawingBudget.h"

#include "platform/core/RunLoop.h"

#include <algorithm>

namespace platform {

std::shared_ptr<DrawingBudget> DrawingBudget::create(size_t limitBytes, double secondsPerFrame)
{
    return std::make_shared<DrawingBudget>(limitBytes, secondsPerFrame);
}

void DrawingBudget::spend(double seconds)
{
    if (!frameOpen_) {
        // A frame is drawn between run-loop turns: the next turn ends it,
        // and brings the next frame to a window that redraws after turns.
        frameOpen_ = true;
        RunLoop::main().post([self = shared_from_this()] {
            self->frameOpen_ = false;
            self->spentThisFrame_ = 0;
        });
    }
    spentThisFrame_ += seconds;
}

bool DrawingBudget::reserve(size_t bytes)
{
    if (bytes > limit_ - used_) {
        ++refusals_;
        return false;
    }
    used_ += bytes;
    peak_ = std::max(peak_, used_);
    return true;
}

void DrawingBudget::release(size_t bytes) { used_ -= std::min(bytes, used_); }

}  // namespace platform
