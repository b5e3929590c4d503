#pragma once

#include <cmath>
#include <cstddef>
#include <memory>

namespace platform {

// The bytes of cached drawing (the views' backing images) one tree of views
// may hold together, and the time it may spend drawing in one frame. A view
// set as the tree's root with View::setDrawingBudget charges every picture
// drawn below it here. A picture that would pass the byte limit is not kept
// (the view shows its background only) until others make room. Once the
// tree has drawn for its time allowance in a frame (until the next run-loop
// turn), further views wait for the next frame, which that turn brings; the
// first picture of a frame is always drawn, so drawing goes on. This is how
// content from outside, whose frames can be huge and whose views can be
// many, is kept from taking the memory of the whole process or freezing it.
class DrawingBudget : public std::enable_shared_from_this<DrawingBudget> {
public:
    static std::shared_ptr<DrawingBudget> create(size_t limitBytes, double secondsPerFrame = INFINITY);
    DrawingBudget(size_t limitBytes, double secondsPerFrame) : limit_(limitBytes), secondsPerFrame_(secondsPerFrame) {}

    size_t limit() const { return limit_; }
    size_t used() const { return used_; }
    // The most ever held at once.
    size_t peak() const { return peak_; }
    // How many pictures were refused.
    size_t refusals() const { return refusals_; }

    // Takes `bytes` if they fit within the limit.
    bool reserve(size_t bytes);
    void release(size_t bytes);

    double secondsPerFrame() const { return secondsPerFrame_; }
    // Whether another picture may be drawn in this frame.
    bool mayDrawNow() const { return !frameOpen_ || spentThisFrame_ < secondsPerFrame_; }
    // Counts drawing time against this frame.
    void spend(double seconds);

private:
    size_t limit_;
    double secondsPerFrame_;
    double spentThisFrame_ = 0;
    bool frameOpen_ = false;
    size_t used_ = 0;
    size_t peak_ = 0;
    size_t refusals_ = 0;
};

}  // namespace platform
