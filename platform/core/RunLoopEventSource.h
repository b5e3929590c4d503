#pragma once

namespace platform {

// Another event loop's sources that the main run loop keeps going while it
// drives the thread (a toolkit's loop, say, that a web engine talks through).
// Installed on RunLoop::main(); called on the main thread only.
class RunLoopEventSource {
public:
    virtual ~RunLoopEventSource() = default;

    // Runs whatever of the other loop is ready now, without waiting.
    virtual void dispatchReady() = 0;
    // Waits up to `maxWait` real seconds for either loop's work: the other
    // loop's sources or `wakeUpFileDescriptor` becoming readable; runs what
    // of the other loop became ready.
    virtual void waitForWork(int wakeUpFileDescriptor, double maxWait) = 0;
};

}  // namespace platform
