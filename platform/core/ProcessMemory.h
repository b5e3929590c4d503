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
};

}  // namespace platform
