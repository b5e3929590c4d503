/*
 * Drives the platform's main run loop from GLib's default main context through a custom GSource.
 * prepare turns the next timer into a poll timeout. check wakes on the run loop's wake-up
 * descriptor or on work that is due. dispatch runs a bounded batch of turns and then notifies the
 * owner.
 */
#include "shell/RunLoopSource.h"

#include "platform/core/RunLoop.h"

#include <cmath>

namespace shell {

struct RunLoopSource::Source {
    GSource base;
    gpointer fdTag;
    Callback didRun;
    void* context;
};

bool RunLoopSource::isReady()
{
    auto& loop = platform::RunLoop::main();
    if (loop.hasPendingTasks())
        return true;
    auto untilTimer = loop.timeUntilNextTimer();
    return untilTimer && *untilTimer <= 0;
}

gboolean RunLoopSource::prepare(GSource*, gint* timeout)
{
    auto untilTimer = platform::RunLoop::main().timeUntilNextTimer();
    // The timeout is in milliseconds, rounded up and capped at 60 s: 0.0123 s gives 13 ms, 75 s
    // gives 60000, and no timer gives -1, so the poll blocks until the descriptor wakes it.
    if (!untilTimer)
        *timeout = -1;
    else
        *timeout = *untilTimer <= 0 ? 0 : static_cast<gint>(std::min(std::ceil(*untilTimer * 1000), 60000.0));
    return isReady();
}

gboolean RunLoopSource::check(GSource* base)
{
    auto* source = reinterpret_cast<Source*>(base);
    return (g_source_query_unix_fd(base, source->fdTag) & G_IO_IN) || isReady();
}

gboolean RunLoopSource::dispatch(GSource* base, GSourceFunc, gpointer)
{
    auto* source = reinterpret_cast<Source*>(base);
    bool ranAnything = false;
    // Bounded, so a task that keeps posting cannot starve the window's events.
    for (int turn = 0; turn < 64 && platform::RunLoop::main().runOnce(0); ++turn)
        ranAnything = true;
    if (ranAnything && source->didRun)
        source->didRun(source->context);
    return G_SOURCE_CONTINUE;
}

RunLoopSource::RunLoopSource(Callback didRun, void* context)
{
    // The table is static because GLib keeps a pointer to it for the source's whole life;
    // g_source_new allocates sizeof(Source) with base first, which is what makes the casts valid.
    static GSourceFuncs funcs = { prepare, check, dispatch, nullptr, nullptr, nullptr };
    source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
    source_->didRun = didRun;
    source_->context = context;
    source_->fdTag = g_source_add_unix_fd(&source_->base, platform::RunLoop::main().wakeUpFileDescriptor(), G_IO_IN);
    g_source_attach(&source_->base, nullptr);
}

RunLoopSource::~RunLoopSource()
{
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
}

}  // namespace shell
