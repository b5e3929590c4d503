#include "platform/web/VirtualDisplay.h"

#include "platform/core/Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char* serverProgram = "Xvfb";
constexpr const char* folderPrefix = "tw-display-";
// How long a server may take to say which display it took, and to go.
constexpr int startTimeoutMilliseconds = 15000;
constexpr int stopTimeoutMilliseconds = 3000;

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

std::string temporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp == '/')
        return tmp;
    return "/tmp";
}

// The program as the shell would find it on the PATH, or empty.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = rest.find(':');
        std::string directory(rest.substr(0, colon));
        if (!directory.empty()) {
            std::string candidate = directory + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

void appendField(std::string& record, std::string_view field)
{
    record += char(field.size() >> 8);
    record += char(field.size() & 0xff);
    record += field;
}

// One entry of the authority file format: a cookie for any address and any
// display number of this server (family "wild", empty address and number).
std::string authorityRecord(std::string_view cookie)
{
    std::string record;
    record += char(0xff);
    record += char(0xff);
    appendField(record, "");
    appendField(record, "");
    appendField(record, "MIT-MAGIC-COOKIE-1");
    appendField(record, cookie);
    return record;
}

bool writeNewFile(const std::string& path, std::string_view bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written;
}

int openProcess(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits up to `milliseconds` for a child to end and reaps it.
bool waitForExit(pid_t pid, int milliseconds)
{
    int fd = openProcess(pid);
    if (fd >= 0) {
        pollfd ended {fd, POLLIN, 0};
        while (::poll(&ended, 1, milliseconds) < 0 && errno == EINTR) {
        }
        ::close(fd);
    }
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(pid, &status, fd >= 0 ? WNOHANG : 0)) < 0 && errno == EINTR) {
    }
    return reaped == pid || (reaped < 0 && errno == ECHILD);
}

void terminate(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitForExit(pid, stopTimeoutMilliseconds)) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, stopTimeoutMilliseconds);
    }
}

// The server's reason for giving up, as one printable line: the last line
// with more than its "(EE)" marker.
std::string lastLine(const std::string& logPath)
{
    int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    char buffer[4096];
    off_t from = ::fstat(fd, &info) == 0 && info.st_size > off_t(sizeof buffer) ? info.st_size - off_t(sizeof buffer) : 0;
    ssize_t got = ::pread(fd, buffer, sizeof buffer, from);
    ::close(fd);
    std::string reason;
    std::string line;
    for (ssize_t i = 0; i <= got; ++i) {
        if (i == got || buffer[i] == '\n') {
            std::string_view text(line);
            if (text.starts_with("(EE)"))
                text.remove_prefix(4);
            while (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            if (!text.empty())
                reason = std::string(text.substr(0, 200));
            line.clear();
        } else if (buffer[i] >= 0x20 && buffer[i] < 0x7f) {
            line += buffer[i];
        }
    }
    return reason;
}

// A crash of ours leaves the private folder of its server behind (the server
// itself goes): remove those of processes that no longer exist.
void removeAbandonedFolders(const std::string& base)
{
    std::error_code error;
    uid_t me = ::getuid();
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(folderPrefix))
            continue;
        long owner = std::strtol(name.c_str() + std::strlen(folderPrefix), nullptr, 10);
        struct stat info {};
        if (owner <= 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != me)
            continue;
        if (::kill(pid_t(owner), 0) == 0 || errno != ESRCH)
            continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

// Reads the display number the server writes when it is ready ("N\n").
std::optional<int> readDisplayNumber(int fd)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMilliseconds);
    while (text.find('\n') == std::string::npos && text.size() < 16) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd readable {fd, POLLIN, 0};
        int ready = ::poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[16];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        text.append(buffer, size_t(got));
    }
    size_t end = text.find('\n');
    if (end == 0 || end == std::string::npos || end > 5)
        return std::nullopt;
    int number = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    return number <= 65535 ? std::optional<int>(number) : std::nullopt;
}

// The process's own server, stopped by an exit handler. Never freed before then.
VirtualDisplay* processDisplay = nullptr;

void stopProcessDisplayAtExit()
{
    delete processDisplay;
    processDisplay = nullptr;
}

}  // namespace

bool VirtualDisplay::displayIsSet() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

ErrorOr<std::unique_ptr<VirtualDisplay>> VirtualDisplay::start()
{
    std::string program = findProgram(serverProgram);
    if (program.empty())
        return Error(errorDomain, ServerMissing, std::string("the virtual display server (") + serverProgram + ") is not installed: install the Debian package xvfb");

    std::string base = temporaryDirectory();
    removeAbandonedFolders(base);
    std::string folderTemplate = base + "/" + folderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> folderName(folderTemplate.begin(), folderTemplate.end());
    folderName.push_back('\0');
    if (!::mkdtemp(folderName.data()))
        return Error(errorDomain, StartFailed, "cannot make a private folder in " + base + ": " + std::strerror(errno));
    std::unique_ptr<VirtualDisplay> display(new VirtualDisplay);
    display->folder_ = folderName.data();
    display->authorityFile_ = display->folder_ + "/authority";
    std::string logPath = display->folder_ + "/server.log";

    char cookie[16];
    if (::getrandom(cookie, sizeof cookie, 0) != ssize_t(sizeof cookie)
        || !writeNewFile(display->authorityFile_, authorityRecord(std::string_view(cookie, sizeof cookie))))
        return Error(errorDomain, StartFailed, "cannot write the authority file " + display->authorityFile_);

    int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int ready[2] = {-1, -1};
    if (logFd < 0 || nullFd < 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
        for (int fd : {logFd, nullFd, ready[0], ready[1]})
            if (fd >= 0)
                ::close(fd);
        return Error(errorDomain, StartFailed, std::string("cannot prepare the virtual display: ") + std::strerror(errno));
    }

    // Built before the fork: the child of a threaded process may only make
    // system calls until it runs the server.
    std::vector<std::string> arguments = {serverProgram, "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-auth", display->authorityFile_,
                                          "-screen", "0", "1024x768x24"};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    sigset_t none;
    sigemptyset(&none);
    pid_t parent = ::getpid();

    pid_t child = ::fork();
    if (child == 0) {
        // The kernel tells the server to stop (it then removes its socket
        // and lock file) when the thread that started it ends, even by a
        // crash or SIGKILL; if that already happened, it must not start.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        // Its own process group: a Ctrl-C at the terminal is ours to handle,
        // and we stop the server after whatever still draws.
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0 || ::dup2(ready[1], 3) < 0)
            ::_exit(127);
        ::syscall(SYS_close_range, 4u, ~0u, 0u);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int forkError = errno;
    ::close(ready[1]);
    ::close(logFd);
    ::close(nullFd);
    if (child < 0) {
        ::close(ready[0]);
        return Error(errorDomain, StartFailed, std::string("cannot start ") + serverProgram + ": " + std::strerror(forkError));
    }
    display->server_ = child;
    auto number = readDisplayNumber(ready[0]);
    ::close(ready[0]);
    if (!number) {
        std::string reason = lastLine(logPath);
        display->stop();
        return Error(errorDomain, StartFailed, std::string(serverProgram) + " did not start" + (reason.empty() ? std::string() : ": " + reason));
    }
    display->number_ = *number;
    display->name_ = ":" + std::to_string(*number);
    return display;
}

void VirtualDisplay::stop()
{
    terminate(server_);
    server_ = -1;
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        folder_.clear();
    }
}

VirtualDisplay::~VirtualDisplay() { stop(); }

bool VirtualDisplay::provideForProcess()
{
    static bool attempted = false;
    if (displayIsSet() || attempted)
        return displayIsSet();
    attempted = true;
    auto started = start();
    if (started.isError()) {
        Log::write("web: no display, and no virtual one for web pages: " + started.error().localizedDescription());
        return false;
    }
    processDisplay = started.value().release();
    std::atexit(stopProcessDisplayAtExit);
    ::setenv("XAUTHORITY", processDisplay->authorityFile().c_str(), 1);
    ::setenv("DISPLAY", processDisplay->name().c_str(), 1);
    Log::write("web: no display: web pages are drawn on a virtual display " + processDisplay->name() + " (server process "
               + std::to_string(processDisplay->serverProcess()) + ")");
    return true;
}

}  // namespace platform
