#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// The bytes of cached drawing (the views' backing images) one tree of views
// may hold together. A view set as the tree's root with
// View::setDrawingBudget charges every picture drawn below it here; a
// picture that would pass the limit is not kept (the view shows its
// background only) until others make room. This is how content from
// outside, whose frames can be huge and whose views can be many, is kept
// from taking the memory of the whole process.
class DrawingBudget {
public:
    static std::shared_ptr<DrawingBudget> create(size_t limitBytes);
    explicit DrawingBudget(size_t limitBytes) : limit_(limitBytes) {}

    size_t limit() const { return limit_; }
    size_t used() const { return used_; }
    // The most ever held at once.
    size_t peak() const { return peak_; }
    // How many pictures were refused.
    size_t refusals() const { return refusals_; }

    // Takes `bytes` if they fit within the limit.
    bool reserve(size_t bytes);
    void release(size_t bytes);

private:
    size_t limit_;
    size_t used_ = 0;
    size_t peak_ = 0;
    size_t refusals_ = 0;
};

}  // namespace platform
