/*
 * Reads memory figures from Linux /proc files and acts on memory mappings. Small readers parse
 * statm for the resident set and "Key: N kB" fields of status or smaps_rollup, returning 0 when a
 * file cannot be read. readMappings parses /proc/self/smaps once into address ranges with their
 * write flag, Rss and Anonymous sizes. fileMappedAt then finds the file behind an address, and the
 * totals and the reclaiming go through every mapping of that same path.
 */
#include "platform/core/ProcessMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    // statm's first two fields are the total pages and the resident pages.
    int read = std::fscanf(file, "%ld %ld", &totalPages, &residentPages);
    std::fclose(file);
    if (read != 2)
        return 0;
    // statm counts pages, so for example 500 resident pages of 4096 bytes give 500 * 4 = 2000 kB.
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

// One "Key: N kB" field of a /proc file (0 when it cannot be read).
long kilobytesField(const char* path, const char* key)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char line[256];
    size_t keyLength = std::strlen(key);
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, file)) {
        // The colon must follow the key directly, so "Pss" does not match "Pss_Anon"; strtol skips
        // the spaces and stops at "kB".
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            kilobytes = std::strtol(line + keyLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return kilobytes;
}

}  // namespace

long ProcessMemory::residentKilobytes() { return residentKilobytesIn("/proc/self/statm"); }

long ProcessMemory::residentKilobytes(pid_t pid)
{
    char statm[32];
    std::snprintf(statm, sizeof statm, "/proc/%d/statm", int(pid));
    return residentKilobytesIn(statm);
}

// VmHWM is the kernel's high-water mark of the resident set.
long ProcessMemory::peakResidentKilobytes() { return kilobytesField("/proc/self/status", "VmHWM"); }

long ProcessMemory::proportionalKilobytes(pid_t pid)
{
    char rollup[40];
    std::snprintf(rollup, sizeof rollup, "/proc/%d/smaps_rollup", int(pid));
    return kilobytesField(rollup, "Pss");
}

std::vector<pid_t> ProcessMemory::childProcesses(pid_t pid)
{
    std::vector<pid_t> children;
    char taskPath[32];
    std::snprintf(taskPath, sizeof taskPath, "/proc/%d/task", int(pid));
    std::error_code error;
    // The error_code overload gives an empty loop for a missing process instead of throwing.
    for (const auto& task : std::filesystem::directory_iterator(taskPath, error)) {
        // Each thread lists only the children it started, so every thread's file is read to find
        // all children.
        std::FILE* file = std::fopen((task.path() / "children").c_str(), "r");
        if (!file)
            continue;
        // Whitespace-separated pids are read until the end of the file.
        for (int child = 0; std::fscanf(file, "%d", &child) == 1;)
            children.push_back(pid_t(child));
        std::fclose(file);
    }
    return children;
}

bool ProcessMemory::resetPeak()
{
    // "5" resets the peak resident set size (Linux 4.0 and later).
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    // fputs returns a non-negative value on success; fclose flushes the buffer, so a refused write
    // may show up only in its result.
    bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

// Argument 0 leaves no extra padding at the top of the heap.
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
        // Header lines have the form "from-to perms offset dev inode path", and %n records where
        // the path starts; an anonymous mapping gives an empty path. Field lines never reach three
        // conversions, so they fall through to the branches below.
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &from, &to, permissions, &pathStart) >= 3 && pathStart > 0) {
            std::string path(line + pathStart);
            if (!path.empty() && path.back() == '\n')
                path.pop_back();
            // permissions[1] is the write flag of a string such as "r-xp".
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

bool reclaimMappedFile(const std::vector<Mapping>& mappings, const std::string& path)
{
    bool reclaimed = false;
    for (const auto& mapping : mappings) {
        // Dropping a page of a private mapping drops what was written to it
        // (a library's relocated constants): only mappings that hold the
        // file's own bytes, unchanged, are let go, and they come back from
        // the file exactly as they were.
        if (mapping.path != path || mapping.writable || mapping.anonymousKilobytes != 0)
            continue;
        // MADV_DONTNEED drops the resident pages of the range, and file-backed pages are read in
        // again on the next touch.
        if (::madvise(reinterpret_cast<void*>(mapping.from), mapping.to - mapping.from, MADV_DONTNEED) == 0)
            reclaimed = true;
    }
    return reclaimed;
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
        // One file can be mapped as several ranges with different permissions, so all ranges of
        // that path are summed.
        if (mapping.path == path)
            total += mapping.residentKilobytes;
    }
    return total;
}

bool ProcessMemory::reclaimMappedFiles(std::initializer_list<const void*> addresses)
{
    auto mappings = readMappings();
    bool reclaimed = false;
    for (const void* address : addresses) {
        std::string path = fileMappedAt(mappings, address);
        if (!path.empty())
            reclaimed = reclaimMappedFile(mappings, path) || reclaimed;
    }
    return reclaimed;
}

}  // namespace platform
