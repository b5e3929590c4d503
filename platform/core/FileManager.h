#pragma once

#include "platform/core/Date.h"
#include "platform/core/ErrorOr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct FileAttributes {
    Date modificationDate;
    uint64_t size = 0;
    bool isDirectory = false;
    bool isSymbolicLink = false;
};

// File operations on paths. Failures are values in the "POSIXErrorDomain"
// with the negated errno as the code.
class FileManager {
public:
    static constexpr std::string_view errorDomain = "POSIXErrorDomain";
    static constexpr size_t defaultReadLimit = 256u * 1024 * 1024;

    // The error of a failed system call: "what: reason", in errorDomain with
    // the negated errno as its code.
    static Error posixError(int code, const std::string& what);
    // Writes all of `bytes` to `fd`, again after an interruption: 0, or the
    // errno of the failure (EIO when the file takes nothing more).
    static int writeAll(int fd, std::string_view bytes);

    static ErrorOrVoid createDirectory(const std::string& path, bool withIntermediateDirectories);
    // Temporary file in the same directory, fsync, rename: a failed write
    // leaves whatever was at `path` intact.
    static ErrorOrVoid writeAtomically(const std::string& path, std::span<const uint8_t> contents);
    static ErrorOrVoid writeAtomically(const std::string& path, std::string_view contents);
    // Removes the temporaries that writes of processes no longer running
    // left in `directory` (a process killed before its rename). Every
    // writeAtomically does this for its own folder first.
    static void removeStaleTemporaries(const std::string& directory);
    // Tests: called before each step of writeAtomically that touches the disk
    // and once after the last, so a test can stop the process at any of them.
    using WriteStepObserver = void (*)();
    static void setWriteStepObserverForTesting(WriteStepObserver observer);
    static ErrorOr<std::string> readFile(const std::string& path, size_t limit = defaultReadLimit);
    static bool fileExists(const std::string& path);
    // Does not follow a symbolic link at `path`.
    static std::optional<FileAttributes> attributesOfItem(const std::string& path);
    static ErrorOrVoid setModificationDate(const std::string& path, Date date);
    static ErrorOrVoid removeItem(const std::string& path);

    static std::string appendingPathComponent(std::string_view directory, std::string_view component);
    static std::string lastPathComponent(std::string_view path);
    static std::string deletingLastPathComponent(std::string_view path);
};

}  // namespace platform
