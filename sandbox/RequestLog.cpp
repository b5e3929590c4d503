/*
 * Keeps every recorded request in memory and, when a file path is given, appends each one to that
 * file as a JSON line. The file is opened once, in the constructor, and closed in the destructor.
 * One mutex guards both the list and the file writes, so lines from concurrent requests never
 * interleave.
 */
#include "sandbox/RequestLog.h"

#include "platform/core/NumberText.h"
#include "sandbox/JSONText.h"

#include <cerrno>
#include <cstring>

namespace sandbox {

std::string RequestLog::Entry::jsonLine() const
{
    // The time is written with three decimals, that is milliseconds. Every text field goes through
    // JSONText::quoted, so a body of any bytes still makes one valid line.
    return std::string("{\"time\":") + platform::NumberText::fixed(time, 3) + ",\"host\":" + JSONText::quoted(host) + ",\"method\":"
        + JSONText::quoted(method) + ",\"path\":" + JSONText::quoted(path) + ",\"query\":" + JSONText::quoted(query)
        + ",\"body\":" + JSONText::quoted(body) + "}";
}

RequestLog::RequestLog(std::string filePath)
{
    // An empty path means a log kept in memory only, with no file error.
    if (!filePath.empty()) {
        // Append mode, so a restarted sandbox adds to an existing log instead of truncating it.
        file_ = std::fopen(filePath.c_str(), "a");
        if (!file_)
            fileError_ = "cannot write the request log " + filePath + ": " + std::strerror(errno);
    }
}

RequestLog::~RequestLog()
{
    if (file_)
        std::fclose(file_);
}

void RequestLog::record(Entry entry)
{
    std::lock_guard lock(mutex_);
    if (file_) {
        auto line = entry.jsonLine() + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        // Flushed after every line, so the file is complete up to the last request while the
        // server runs.
        std::fflush(file_);
    }
    entries_.push_back(std::move(entry));
}

std::vector<RequestLog::Entry> RequestLog::entries() const
{
    std::lock_guard lock(mutex_);
    // A copy, so callers iterate it outside the lock while new requests keep arriving.
    return entries_;
}

std::vector<RequestLog::Entry> RequestLog::entriesMatching(const std::function<bool(const Entry&)>& predicate) const
{
    std::lock_guard lock(mutex_);
    std::vector<Entry> matching;
    for (const auto& entry : entries_) {
        if (predicate(entry))
            matching.push_back(entry);
    }
    return matching;
}

void RequestLog::clear()
{
    std::lock_guard lock(mutex_);
    // Empties only the in-memory list; lines already in the file stay.
    entries_.clear();
}

std::string RequestLog::jsonLines() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& entry : entries_)
        text += entry.jsonLine() + "\n";
    return text;
}

}  // namespace sandbox
