#pragma once

namespace platform {

// This process's memory as the kernel counts it, in kilobytes (0 when it
// cannot be read): for the headless `stats` line and the benchmarks that
// hold an ad's memory to a budget.
class ProcessMemory {
public:
    // The resident set now.
    static long residentKilobytes();
    // The most the resident set has been since the start or the last reset.
    static long peakResidentKilobytes();
    // Starts the peak again from the resident set now (false where the
    // kernel does not allow it).
    static bool resetPeak();
};

}  // namespace platform
