#include "ads/inspector/AdwickInspectorRecorder.h"

#include "ads/core/AdwickInspector.h"
#include "platform/core/FileManager.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;

ErrorOr<std::shared_ptr<AdwickInspectorRecorder>> AdwickInspectorRecorder::start(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileManager::posixError(errno, "cannot write " + path);
    std::shared_ptr<AdwickInspectorRecorder> recorder(new AdwickInspectorRecorder(path, fd));
    AdwickInspector::shared().addObserver(recorder);
    return recorder;
}

AdwickInspectorRecorder::~AdwickInspectorRecorder()
{
    AdwickInspector::shared().removeObserver(*this);
    if (fd_ >= 0)
        ::close(fd_);
}

void AdwickInspectorRecorder::inspectorDidRecordEvent(const AdwickInspectorEvent& event)
{
    std::string line = event.jsonLine();
    line += '\n';
    // One write of the whole line; should the file take only part (a full
    // disk), the part is cut off again so no torn line stays behind.
    off_t before = ::lseek(fd_, 0, SEEK_END);
    if (FileManager::writeAll(fd_, line) == 0) {
        ++lines_;
        return;
    }
    if (before >= 0 && ::ftruncate(fd_, before) != 0)
        return;
}
