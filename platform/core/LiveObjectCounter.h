#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// How many objects of one kind are alive, for spotting growth over a long
// run. Each kind has one counter, made once with static storage in the
// source file of the class it counts; the counter enters itself in a
// process-wide list (names in order, for a diagnostics line). A class counts
// its objects by holding an `Instance` member, which follows every
// constructor, copy and destructor without further code.
class LiveObjectCounter {
public:
    explicit LiveObjectCounter(const char* name);
    LiveObjectCounter(const LiveObjectCounter&) = delete;
    LiveObjectCounter& operator=(const LiveObjectCounter&) = delete;

    const char* name() const { return name_; }
    long count() const { return count_.load(std::memory_order_relaxed); }
    // For a class that is never copied and counts in its own constructor and destructor.
    void increment() { count_.fetch_add(1, std::memory_order_relaxed); }
    void decrement() { count_.fetch_sub(1, std::memory_order_relaxed); }

    class Instance {
    public:
        explicit Instance(LiveObjectCounter& counter)
            : counter_(counter)
        {
            counter_.increment();
        }
        Instance(const Instance& other)
            : Instance(other.counter_)
        {
        }
        Instance& operator=(const Instance&) { return *this; }
        ~Instance() { counter_.decrement(); }

    private:
        LiveObjectCounter& counter_;
    };

    // Every counter made so far, as (name, count), sorted by name.
    static std::vector<std::pair<std::string, long>> all();

private:
    const char* name_;
    std::atomic<long> count_ = 0;
};

}  // namespace platform
