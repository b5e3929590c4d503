/*
 * Keeps a stack of open transaction frames. Nested begins reuse the outermost frame's begin time,
 * and commit pops the innermost frame. Layers hold the completions of all open frames while their
 * animations run, and a completion's block is posted to the main run loop once its frame is
 * committed and nothing still holds it.
 */
#include "platform/ui/Transaction.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

#include <memory>
#include <vector>

namespace platform {

namespace {

// Shared by its frame and by every retainer, so it outlives the frame after commit.
struct Completion {
    std::function<void()> block;
    int outstanding = 0;
    bool committed = false;

    static void finishIfDone(const std::shared_ptr<Completion>& c)
    {
        if (!c->committed || c->outstanding > 0 || !c->block)
            return;
        // The block is moved to the run loop and the slot emptied, so a later call finds no block
        // and posts nothing.
        RunLoop::main().post(std::move(c->block));
        c->block = nullptr;
    }
};

struct Frame {
    double time;
    std::shared_ptr<Completion> completion;
};

std::vector<Frame>& openFrames()
{
    // Main-thread service; never freed, like the run loop it belongs to.
    static auto* frames = new std::vector<Frame>;
    return *frames;
}

}  // namespace

void Transaction::begin()
{
    auto& frames = openFrames();
    double time = frames.empty() ? Clock::shared().now() : frames.front().time;
    frames.push_back({time, std::make_shared<Completion>()});
}

void Transaction::commit()
{
    auto& frames = openFrames();
    // A commit with no open transaction does nothing.
    if (frames.empty())
        return;
    auto completion = frames.back().completion;
    frames.pop_back();
    completion->committed = true;
    // If no animation holds the completion, the block is posted right away.
    Completion::finishIfDone(completion);
}

bool Transaction::isOpen() { return !openFrames().empty(); }

double Transaction::mediaTime()
{
    auto& frames = openFrames();
    return frames.empty() ? Clock::shared().now() : frames.front().time;
}

void Transaction::setCompletionBlock(std::function<void()> block)
{
    auto& frames = openFrames();
    if (!frames.empty())
        frames.back().completion->block = std::move(block);
}

std::function<void()> Transaction::retainCompletion()
{
    std::vector<std::shared_ptr<Completion>> held;
    for (auto& frame : openFrames()) {
        // Every open frame is held, not just the innermost, so an outer completion also waits for
        // animations added in nested transactions.
        ++frame.completion->outstanding;
        held.push_back(frame.completion);
    }
    if (held.empty())
        return [] {};
    return [held = std::move(held), released = false]() mutable {
        // The release acts once; further calls do not decrement the counts again.
        if (released)
            return;
        released = true;
        for (auto& c : held) {
            --c->outstanding;
            Completion::finishIfDone(c);
        }
    };
}

}  // namespace platform
