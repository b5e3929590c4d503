#pragma once

#include "ads/core/AdwickInspectorObserver.h"
#include "platform/core/ErrorOr.h"

#include <memory>
#include <string>

// Writes the inspector stream to a file as JSON lines, one event a line,
// each line written whole as its event happens: a reader that looks at the
// file at any moment finds only complete lines.
class AdwickInspectorRecorder final : public AdwickInspectorObserver {
public:
    // Creates (or empties) the file and starts listening; fails with the
    // file's error when it cannot be written.
    static platform::ErrorOr<std::shared_ptr<AdwickInspectorRecorder>> start(const std::string& path);
    ~AdwickInspectorRecorder() override;
    AdwickInspectorRecorder(const AdwickInspectorRecorder&) = delete;
    AdwickInspectorRecorder& operator=(const AdwickInspectorRecorder&) = delete;

    const std::string& path() const { return path_; }
    // Lines written; a line the file refused (a full disk) is not counted.
    size_t linesWritten() const { return lines_; }

    void inspectorDidRecordEvent(const AdwickInspectorEvent&) override;

private:
    AdwickInspectorRecorder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    int fd_ = -1;
    size_t lines_ = 0;
};
