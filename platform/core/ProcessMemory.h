#pragma once

#include <initializer_list>
#include <sys/types.h>
#include <vector>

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
    // The proportional set size of `pid` (shared pages divided among the
    // processes that map them): what it costs the machine.
    static long proportionalKilobytes(pid_t pid);
    // The processes `pid` started that still run, for adding up a process
    // tree's memory.
    static std::vector<pid_t> childProcesses(pid_t pid);

    // The resident kilobytes of every mapping of the file mapped at
    // `address` (-1 when it is not in a mapped file).
    static long residentKilobytesOfMappedFile(const void* address);

    // Hands the heap's free pages back to the kernel; the allocator keeps
    // them for reuse otherwise.
    static void returnFreedHeap();
    // Lets go of the resident pages of every read-only mapping of the files
    // mapped at `addresses` (libraries' code and constants), for code that
    // will not run again for a while: they leave this process's resident
    // set, stay in the kernel's page cache as memory it may reclaim, and
    // are mapped again from there (or read from the file) when next
    // touched. Pages this process changed are kept. False when none of
    // `addresses` is in a mapped file.
    static bool reclaimMappedFiles(std::initializer_list<const void*> addresses);
};

}  // namespace platform
