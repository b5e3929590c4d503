#pragma once

#include <glib.h>

namespace shell {

// Keeps the platform's run loop going inside GLib's main loop: wakes when a
// task is posted from any thread (the run loop's wake-up descriptor) and when
// the next timer is due, then runs every turn that is ready. `didRun` is
// called after each dispatch that ran something.
class RunLoopSource {
public:
    using Callback = void (*)(void* context);

    RunLoopSource(Callback didRun, void* context);
    ~RunLoopSource();
    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;

private:
    struct Source;
    static gboolean prepare(GSource*, gint* timeout);
    static gboolean check(GSource*);
    static gboolean dispatch(GSource*, GSourceFunc, gpointer);
    static bool isReady();

    Source* source_;
};

}  // namespace shell
