#include "platform/ui/DrawingBudget.h"

#include <algorithm>

namespace platform {

std::shared_ptr<DrawingBudget> DrawingBudget::create(size_t limitBytes) { return std::make_shared<DrawingBudget>(limitBytes); }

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
