#include "platform/core/Log.h"

#include "platform/core/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

struct LogState {
    std::mutex mutex;
    std::string file;
    std::string process = "tarnwick";
    std::function<void(std::string_view)> observer;
};

LogState& state()
{
    static LogState* s = new LogState;  // never destroyed: threads may log at exit
    return *s;
}

}  // namespace

std::string Log::formatLine(double secondsSince1970, std::string_view process, int pid, std::string_view message)
{
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm {};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);
    std::string line = stamp;
    line += ' ';
    line += process;
    line += '[' + std::to_string(pid) + "] ";
    for (char c : message)
        line += (c == '\n' || c == '\r') ? ' ' : c;  // one call, one line
    return line;
}

void Log::write(std::string_view message)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::string line = formatLine(Clock::shared().now(), s.process, static_cast<int>(::getpid()), message);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (!s.file.empty()) {
        if (FILE* f = std::fopen(s.file.c_str(), "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    if (s.observer)
        s.observer(message);
}

void Log::setFile(const std::string& path)
{
    std::lock_guard lock(state().mutex);
    state().file = path;
}

void Log::setProcessName(const std::string& name)
{
    std::lock_guard lock(state().mutex);
    state().process = name;
}

void Log::setObserver(std::function<void(std::string_view)> observer)
{
    std::lock_guard lock(state().mutex);
    state().observer = std::move(observer);
}

}  // namespace platform
