#pragma once

#include "platform/core/RunLoopEventSource.h"

#include <vector>

typedef struct _GPollFD GPollFD;

namespace platform {

// Keeps GLib's default main context (where the web engine's messages, timers
// and drawing arrive) running while the platform's run loop drives the
// thread: in tests and in the headless runner. When a GLib loop is the outer
// loop (the desktop window), it already dispatches those sources and this one
// stands aside.
class GLibEventSource final : public RunLoopEventSource {
public:
    // Installs the process's one instance on the main run loop (idempotent).
    static void installOnMainRunLoop();

    void dispatchReady() override;
    void waitForWork(int wakeUpFileDescriptor, double maxWait) override;

private:
    GLibEventSource() = default;

    // The context's descriptors and the wake-up descriptor, reused.
    std::vector<GPollFD> pollFds_;
};

}  // namespace platform
