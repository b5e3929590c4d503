#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Every request the sandbox received, in arrival order, kept in memory and,
// when a file is given, appended to it as one JSON line each.
class RequestLog {
public:
    struct Entry {
        double time = 0;  // seconds since 1970, UTC
        std::string host;
        std::string method;
        std::string path;
        std::string query;  // raw, without '?'
        std::string body;

        std::string jsonLine() const;
    };

    explicit RequestLog(std::string filePath = {});
    ~RequestLog();

    // Why the file given could not be opened for appending, if it could not.
    const std::optional<std::string>& fileError() const { return fileError_; }

    void record(Entry entry);
    std::vector<Entry> entries() const;
    std::vector<Entry> entriesMatching(const std::function<bool(const Entry&)>& predicate) const;
    void clear();
    std::string jsonLines() const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    FILE* file_ = nullptr;
    std::optional<std::string> fileError_;
};

}  // namespace sandbox
