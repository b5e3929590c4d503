#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The system log: one line per call, no levels, timestamped like a system log
// line ("Dec 12 13:05:01 tarnwick[4242] message"), to standard error and, when
// configured, appended to a file.
class Log {
public:
    static void write(std::string_view message);
    static void setFile(const std::string& path);  // empty: standard error only
    static void setProcessName(const std::string& name);
    // Tests observe what was logged; nullptr removes the observer.
    static void setObserver(std::function<void(std::string_view)> observer);
    static std::string formatLine(double secondsSince1970, std::string_view process, int pid, std::string_view message);
};

}  // namespace platform
