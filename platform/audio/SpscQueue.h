#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace platform {

// A bounded lock-free queue for exactly one producer thread and one consumer
// thread. Storage is allocated once, up front, so neither side allocates,
// locks or frees; that is what lets the audio thread take work from it.
//
// A popped slot is left moved-from, so pushing into it releases nothing: for
// a slot type like shared_ptr the last reference is never dropped on the
// thread that pushes into a recycled slot.
template<typename T>
class SpscQueue {
public:
    explicit SpscQueue(size_t minimumCapacity)
        : capacity_(std::bit_ceil(minimumCapacity < 2 ? size_t(2) : minimumCapacity))
        , mask_(capacity_ - 1)
        , slots_(std::make_unique<T[]>(capacity_))
    {
    }

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    size_t capacity() const { return capacity_; }

    // Producer side. Returns false, leaving `value` untouched, when full.
    bool push(T&& value)
    {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - headCache_ == capacity_) {
            headCache_ = head_.load(std::memory_order_acquire);
            if (tail - headCache_ == capacity_)
                return false;
        }
        slots_[tail & mask_] = std::move(value);
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. Returns false when empty.
    bool pop(T& out)
    {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tailCache_) {
            tailCache_ = tail_.load(std::memory_order_acquire);
            if (head == tailCache_)
                return false;
        }
        out = std::move(slots_[head & mask_]);
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Either side; exact only when the other side is idle.
    size_t sizeApprox() const
    {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
    }

private:
    // Producer and consumer indices on separate cache lines, each with the
    // cached copy of the other side's index that only its own thread touches.
    static constexpr size_t kLine = 64;

    const size_t capacity_;
    const size_t mask_;
    std::unique_ptr<T[]> slots_;
    alignas(kLine) std::atomic<size_t> tail_{0};
    size_t headCache_ = 0;
    alignas(kLine) std::atomic<size_t> head_{0};
    size_t tailCache_ = 0;
};

}  // namespace platform
