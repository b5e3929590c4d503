#pragma once

#include <sys/types.h>

namespace platform {

// A process's memory as the kernel counts it, in kilobytes (0 when it
// cannot be read): for the headless `stats` line, the benchmarks that hold
// an ad's memory to a budget, and the web engine's watch on its processes.
class ProcessMemory {
public:
    // The resident set now, of this process or of `pid`.
    static long residentKilobytes();
    static long residentKilobytes(pid_t pid);
    // The most the resident set has been since the start or the last reset.
    static long peakResidentKilobytes();
    // Starts the peak again from the resident set now (false where the
    // kernel does not allow it).
    static bool resetPeak();

    // The resident kilobytes of every mapping of the file mapped at
    // `address` (-1 when it is not in a mapped file).
    static long residentKilobytesOfMappedFile(const void* address);

    // Hands the heap's free pages back to the kernel; the allocator keeps
    // them for reuse otherwise.
    static void returnFreedHeap();
    // Lets go of the resident pages of every read-only mapping of the file
    // mapped at `address` (a library's code and constants), for code that
    // will not run again for a while: they leave this process's resident
    // set, stay in the kernel's page cache as memory it may reclaim, and
    // are mapped again from there (or read from the file) when next
    // touched. Pages this process changed are kept. False when `address`
    // is not in a mapped file.
    static bool reclaimMappedFile(const void* address);
};

}  // namespace platform
