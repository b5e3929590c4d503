#include "platform/core/ProcessMemory.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

long residentKilobytesIn(const char* statm)
{
    std::FILE* file = std::fopen(statm, "r");
    if (!file)
        return 0;
    long totalPages = 0;
    long residentPages = 0;
    int read = std::fscanf(file, "%ld %ld", &totalPages, &residentPages);
    std::fclose(file);
    if (read != 2)
        return 0;
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

long ProcessMemory::residentKilobytes() { return residentKilobytesIn("/proc/self/statm"); }

long ProcessMemory::residentKilobytes(pid_t pid)
{
    char statm[32];
    std::snprintf(statm, sizeof statm, "/proc/%d/statm", int(pid));
    return residentKilobytesIn(statm);
}

long ProcessMemory::peakResidentKilobytes()
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    long peak = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "VmHWM: %ld", &peak) == 1)
            break;
    }
    std::fclose(file);
    return peak;
}

bool ProcessMemory::resetPeak()
{
    // "5" resets the peak resident set size (Linux 4.0 and later).
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace platform
