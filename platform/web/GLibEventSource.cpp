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

gboolean keepSource(gpointer) { return G_SOURCE_CONTINUE; }
gboolean keepFdSource(gint, GIOCondition, gpointer) { return G_SOURCE_CONTINUE; }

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
    if (outerLoopIsGLib()) {
        // Only a nested wait gets here; GLib's sources stay with the outer loop.
        GPollFD fd {wakeUpFileDescriptor, G_IO_IN, 0};
        g_poll(&fd, 1, static_cast<int>(std::ceil(std::min(maxWait, 3600.0) * 1000.0)));
        return;
    }
    // The wake-up descriptor and the deadline become GLib sources for the
    // length of one blocking iteration, so either loop's work ends the wait.
    GSource* wakeUp = g_unix_fd_source_new(wakeUpFileDescriptor, G_IO_IN);
    g_source_set_callback(wakeUp, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(keepFdSource)), nullptr, nullptr);
    g_source_attach(wakeUp, nullptr);
    GSource* deadline = g_timeout_source_new(static_cast<guint>(std::ceil(std::min(maxWait, 3600.0) * 1000.0)));
    g_source_set_callback(deadline, keepSource, nullptr, nullptr);
    g_source_attach(deadline, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_source_destroy(wakeUp);
    g_source_unref(wakeUp);
}

}  // namespace platform
