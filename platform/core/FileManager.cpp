/*
 * Wraps POSIX file calls, and posixError turns each failure into an Error whose code is the
 * negated errno. writeAtomically is the main path. It first clears dead writers' temporaries
 * beside the target. It then writes the bytes to a new uniquely named temporary through writeAll,
 * fsyncs and closes it, and renames it over the target, calling an optional test observer between
 * the steps. FileDescriptor closes whatever descriptor an early return leaves open, and the
 * string-only path helpers place the temporary next to the target.
 */
#include "platform/core/FileManager.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes on every exit path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Gives up ownership without closing, so the caller can close the descriptor itself and check
    // the result; the destructor then does nothing.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

Error FileManager::posixError(int code, const std::string& what)
{
    // For example, code ENOENT with "cannot read x" gives code -ENOENT and the message "cannot
    // read x: " followed by the system's text for ENOENT.
    return Error(std::string(errorDomain), -code, what + ": " + std::strerror(code));
}

int FileManager::writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write wrote nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts zero bytes would loop forever, so it is reported as EIO; a negative
        // result returns errno unchanged.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        // A partial write only drops what was written, and the loop continues with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

ErrorOrVoid FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories)
{
    if (path.empty())
        return posixError(ENOENT, "cannot create directory " + path);
    if (withIntermediateDirectories) {
        // The search starts at index 1 so a leading slash gives no empty prefix. For "a/b/c" this
        // loop creates "a" and then "a/b", and the final mkdir makes "a/b/c".
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string prefix = path.substr(0, slash);
            if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return posixError(errno, "cannot create directory " + prefix);
        }
    }
    if (::mkdir(path.c_str(), 0755) != 0) {
        // errno is saved before stat, which may overwrite it.
        int code = errno;
        struct stat st;
        // With intermediate directories, an existing directory at the path counts as success;
        // without them, EEXIST is an error even for a directory.
        if (code == EEXIST && withIntermediateDirectories && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return {};
        return posixError(code, "cannot create directory " + path);
    }
    return {};
}

namespace {

// The function pointer is atomic so a test can set it while other threads write; nullptr means no
// observer is called.
std::atomic<FileManager::WriteStepObserver> writeStepObserver {nullptr};

void writeStep()
{
    if (auto observer = writeStepObserver.load(std::memory_order_relaxed))
        observer();
}

constexpr std::string_view temporaryPrefix = ".tmp-";

// The process that wrote a temporary named ".tmp-PID-N", if the name is one.
std::optional<pid_t> temporaryWriter(std::string_view name)
{
    if (!name.starts_with(temporaryPrefix))
        return std::nullopt;
    name.remove_prefix(temporaryPrefix.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // This rejects a missing or non-positive pid and a pid not followed by '-'. For example,
    // ".tmp-42-17" gives 42, while ".tmp-42" and ".tmp-0-1" give nothing.
    if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-')
        return std::nullopt;
    std::string_view rest(end + 1, name.data() + name.size() - end - 1);
    // The part after the pid must be one or more digits, the form writeAtomically gives its random
    // suffix.
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return pid;
}

}  // namespace

void FileManager::removeStaleTemporaries(const std::string& directory)
{
    // An empty directory means the current one, which is what deletingLastPathComponent returns
    // for a bare file name.
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!folder)
        return;
    pid_t self = ::getpid();
    while (dirent* entry = ::readdir(folder)) {
        // Kill with signal 0 only probes whether the process exists. Any result other than ESRCH
        // keeps the file, including EPERM, which is returned for another user's live process.
        auto pid = temporaryWriter(entry->d_name);
        // A live writer, ours or another process's, may still rename its file.
        if (!pid || *pid == self || ::kill(*pid, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

void FileManager::setWriteStepObserverForTesting(WriteStepObserver observer) { writeStepObserver = observer; }

ErrorOrVoid FileManager::writeAtomically(const std::string& path, std::span<const uint8_t> contents)
{
    // For "data/x.json" the directory is "data"; for "x.json" it is "", and appendingPathComponent
    // then yields a bare temporary name.
    std::string directory = deletingLastPathComponent(path);
    removeStaleTemporaries(directory);
    writeStep();
    std::random_device random;
    // Beside the target, so the rename stays on one file system, and of a
    // fixed length, so a name near the file-name limit can still be stored.
    std::string temporary = appendingPathComponent(directory, std::string(temporaryPrefix) + std::to_string(::getpid()) + "-" +
                                                                  std::to_string(random()));
    // O_EXCL fails instead of reusing a file if the name collides, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return posixError(errno, "cannot write " + path);
    writeStep();
    // On a failed write the partial temporary is removed, and the target stays as it was.
    if (int code = writeAll(fd.get(), std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()))) {
        ::unlink(temporary.c_str());
        return posixError(code, "cannot write " + path);
    }
    writeStep();
    // The fsync comes before the rename so the new bytes are on disk before the name points at
    // them. release lets this check see close's result; if fsync fails, FileDescriptor still
    // closes the descriptor.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, "cannot write " + path);
    }
    writeStep();
    // rename replaces the target in one step, so a reader opens either the old file or the new
    // one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return posixError(code, "cannot replace " + path);
    }
    writeStep();
    return {};
}

ErrorOrVoid FileManager::writeAtomically(const std::string& path, std::string_view contents)
{
    // The characters are viewed as bytes without being copied.
    return writeAtomically(path, std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
}

ErrorOr<std::string> FileManager::readFile(const std::string& path, size_t limit)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return posixError(errno, "cannot read " + path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return posixError(errno, "cannot read " + path);
    // A directory can be opened read-only, so it is refused here as EISDIR.
    if (S_ISDIR(st.st_mode))
        return posixError(EISDIR, "cannot read " + path);
    std::string contents;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return posixError(errno, "cannot read " + path);
        if (n == 0)
            break;
        // The limit is checked before appending, so the contents never exceed it: a file of
        // exactly limit bytes is read whole, and one byte more fails with EFBIG.
        if (contents.size() + static_cast<size_t>(n) > limit)
            return posixError(EFBIG, "file too large: " + path);
        contents.append(buffer, static_cast<size_t>(n));
    }
    return contents;
}

bool FileManager::fileExists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileAttributes attributes;
    // Seconds and nanoseconds become fractional seconds; for example, 10 s and 500000000 ns give
    // 10.5.
    attributes.modificationDate = Date(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
    attributes.size = static_cast<uint64_t>(st.st_size);
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.isSymbolicLink = S_ISLNK(st.st_mode);
    return attributes;
}

ErrorOrVoid FileManager::setModificationDate(const std::string& path, Date date)
{
    double seconds = date.timeIntervalSince1970();
    // floor, rather than truncation, keeps tv_nsec non-negative for dates before 1970: -1.25 gives
    // -2 s and 750000000 ns.
    double whole = std::floor(seconds);
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    // AT_SYMLINK_NOFOLLOW changes the link's own time rather than its target's.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return posixError(errno, "cannot set the modification date of " + path);
    return {};
}

ErrorOrVoid FileManager::removeItem(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return {};
    // unlink on a directory fails with EISDIR or EPERM, so either error is retried as rmdir. If
    // rmdir also fails, its errno is the one reported.
    if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(path.c_str()) == 0)
            return {};
    }
    return posixError(errno, "cannot remove " + path);
}

std::string FileManager::appendingPathComponent(std::string_view directory, std::string_view component)
{
    std::string path(directory);
    // One separator is added unless the directory already ends in one; an empty directory yields
    // the bare component.
    if (!path.empty() && path.back() != '/')
        path += '/';
    // Leading slashes of the component are dropped, so ("a/", "/b") gives "a/b".
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    path += component;
    return path;
}

std::string FileManager::lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    // Trailing slashes are ignored and a lone "/" is kept: "a/b/" gives "b", "/" gives "/", and
    // "b" gives "b".
    return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

std::string FileManager::deletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    // A bare name has no parent, so the result is empty; "/a" gives "/", and "a/b/" gives "a".
    if (slash == std::string_view::npos)
        return "";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace platform
