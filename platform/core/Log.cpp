/*
 * Builds and writes log lines. formatLine produces the time stamp, the process name, the pid and
 * the message, with control characters and invalid UTF-8 escaped. write sends that line to
 * standard error, optionally appends it to a file, and then passes the raw message to the
 * observer. All settings live in one LogState guarded by its mutex, and write holds that mutex for
 * the whole call so lines from different threads do not interleave.
 */
#include "platform/core/Log.h"

#include "platform/core/Clock.h"
#include "platform/core/UTF8.h"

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

void appendEscaped(std::string& line, std::string_view message)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Each escaped byte becomes four characters; for example, 0x1B becomes \x1B.
    auto escapeByte = [&](unsigned char c) {
        line += "\\x";
        line += hex[c >> 4];
        line += hex[c & 0xF];
    };
    size_t i = 0;
    while (i < message.size()) {
        auto c = static_cast<unsigned char>(message[i]);
        if (c >= 0x80) {
            // A valid multi-byte sequence is copied whole. A lone or malformed lead byte is
            // escaped, and scanning resumes at the next byte.
            size_t length = UTF8::validSequenceLength(message.substr(i));
            if (length == 0) {
                escapeByte(c);
                ++i;
            } else {
                line.append(message.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            // The remaining C0 controls and DEL are escaped, and printable ASCII passes through
            // unchanged.
            if (c < 0x20 || c == 0x7F)
                escapeByte(c);
            else
                line += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string Log::formatLine(double secondsSince1970, std::string_view process, int pid, std::string_view message)
{
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm {};
    // localtime_r is the reentrant form, because formatLine is public and may run on several
    // threads at once.
    localtime_r(&t, &tm);
    char stamp[32];
    // %e pads a one-digit day with a space, so stamps keep a fixed width.
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);
    std::string line = stamp;
    line += ' ';
    line += process;
    line += '[' + std::to_string(pid) + "] ";
    // One call, one line of UTF-8 text: line breaks, other control
    // characters (NUL included) and bytes that are not UTF-8 are written as
    // escapes, so a message can neither cut its line short nor forge another.
    appendEscaped(line, message);
    return line;
}

void Log::write(std::string_view message)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::string line = formatLine(Clock::shared().now(), s.process, static_cast<int>(::getpid()), message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (!s.file.empty()) {
        // The file is opened and closed for each line, so a log file that was moved or deleted is
        // created again on the next write.
        if (FILE* f = std::fopen(s.file.c_str(), "a")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    }
    // The observer runs with the mutex held, so it must not call Log itself or it would block on
    // that mutex.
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
