#include "platform/core/ProcessMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

void ProcessMemory::returnFreedHeap() { malloc_trim(0); }

namespace {

struct Mapping {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    bool writable = false;
    long residentKilobytes = 0;
    long anonymousKilobytes = 0;
    std::string path;
};

std::vector<Mapping> readMappings()
{
    std::vector<Mapping> mappings;
    std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return mappings;
    char line[4096 + 256];
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[5] = {};
        int pathStart = 0;
        long kilobytes = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &from, &to, permissions, &pathStart) >= 3 && pathStart > 0) {
            std::string path(line + pathStart);
            if (!path.empty() && path.back() == '\n')
                path.pop_back();
            mappings.push_back({from, to, permissions[1] == 'w', 0, 0, std::move(path)});
        } else if (!mappings.empty() && std::sscanf(line, "Rss: %ld", &kilobytes) == 1) {
            mappings.back().residentKilobytes = kilobytes;
        } else if (!mappings.empty() && std::sscanf(line, "Anonymous: %ld", &kilobytes) == 1) {
            mappings.back().anonymousKilobytes = kilobytes;
        }
    }
    std::fclose(smaps);
    return mappings;
}

// The path of the file mapped at `address`; empty for the heap, stacks and
// anonymous memory.
std::string fileMappedAt(const std::vector<Mapping>& mappings, const void* address)
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const auto& mapping : mappings) {
        if (at >= mapping.from && at < mapping.to)
            return mapping.path.starts_with("/") ? mapping.path : std::string();
    }
    return {};
}

}  // namespace

long ProcessMemory::residentKilobytesOfMappedFile(const void* address)
{
    auto mappings = readMappings();
    std::string path = fileMappedAt(mappings, address);
    if (path.empty())
        return -1;
    long total = 0;
    for (const auto& mapping : mappings) {
        if (mapping.path == path)
            total += mapping.residentKilobytes;
    }
    return total;
}

bool ProcessMemory::reclaimMappedFile(const void* address)
{
    auto mappings = readMappings();
    std::string path = fileMappedAt(mappings, address);
    if (path.empty())
        return false;
    bool reclaimed = false;
    for (const auto& mapping : mappings) {
        // Dropping a page of a private mapping drops what was written to it
        // (a library's relocated constants): only mappings that hold the
        // file's own bytes, unchanged, are let go, and they come back from
        // the file exactly as they were.
        if (mapping.path != path || mapping.writable || mapping.anonymousKilobytes != 0)
            continue;
        if (::madvise(reinterpret_cast<void*>(mapping.from), mapping.to - mapping.from, MADV_DONTNEED) == 0)
            reclaimed = true;
    }
    return reclaimed;
}

}  // namespace platform
