#include "platform/web/GLibEventSource.h"

#include "platform/core/RunLoop.h"

#include <cmath>
#include <glib-unix.h>
#include <glib.h>

namespace platform {

namespace {

// Inside a GLib dispatch the outer loop owns the context: iterating it again
// from here would run its sources re-entrantly.
bool outerLoopIsGLib() { return g_main_depth() > 0; }


}  // namespace

void GLibEventSource::installOnMainRunLoop()
{
    auto& loop = RunLoop::main();
    if (loop.eventSource())
        return;
    // Process-wide, like the run loop it serves: never freed.
    static auto* source = new GLibEventSource;
    loop.setEventSource(source);
}

void GLibEventSource::dispatchReady()
{
    if (outerLoopIsGLib())
        return;
    // One iteration dispatches every source ready at the highest priority;
    // a few more let a burst of engine messages through in one turn.
    for (int i = 0; i < 8 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

void GLibEventSource::waitForWork(int wakeUpFileDescriptor, double maxWait)
{
    const int milliseconds = static_cast<int>(std::ceil(std::min(maxWait, 3600.0) * 1000.0));
    GMainContext* context = g_main_context_default();
    // Only a nested wait finds the context owned (GLib's sources stay with
    // the outer loop then).
    if (outerLoopIsGLib() || !g_main_context_acquire(context)) {
        GPollFD fd {wakeUpFileDescriptor, G_IO_IN, 0};
        g_poll(&fd, 1, milliseconds);
        return;
    }
    // One iteration of the context, polling the wake-up descriptor with its
    // own and waiting no longer than the deadline. Adding and removing a
    // source for them on every wait would not do: each change of the
    // context's descriptors wakes the context, so the next wait would end at
    // once, and a still screen would spin a core.
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    gint count;
    if (pollFds_.empty())
        pollFds_.resize(8);
    while ((count = g_main_context_query(context, priority, &timeout, pollFds_.data(), gint(pollFds_.size()) - 1)) >= gint(pollFds_.size()))
        pollFds_.resize(size_t(count) + 1);
    pollFds_[size_t(count)] = GPollFD {wakeUpFileDescriptor, G_IO_IN, 0};
    g_poll(pollFds_.data(), guint(count + 1), timeout < 0 ? milliseconds : std::min(timeout, milliseconds));
    if (g_main_context_check(context, priority, pollFds_.data(), count))
        g_main_context_dispatch(context);
    g_main_context_release(context);
}

}  // namespace platform
