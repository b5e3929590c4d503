#pragma once

#include "platform/core/ErrorOr.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

// A private, invisible X server for the web engine on a machine with no
// display. It listens on local sockets only, admits only holders of the
// cookie in its own authority file (in a folder only we can read), picks a
// free display number itself (so parallel runs never collide), and never
// outlives us: it is stopped when this object goes, and told to stop by the
// kernel when the thread that started it ends, however that happens (exit,
// kill, crash).
class VirtualDisplay {
public:
    // Starts a server and waits (at most a few seconds) until it serves.
    // Main thread only: the server's life is tied to the starting thread.
    static ErrorOr<std::unique_ptr<VirtualDisplay>> start();
    // Stops the server, waits for it to go and removes the private folder.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether DISPLAY or WAYLAND_DISPLAY names a display.
    static bool displayIsSet();
    // When no display is set, starts the process's own server once, points
    // DISPLAY and XAUTHORITY (for the toolkit and the engine's processes) at
    // it and keeps it until the process exits; a failure is logged once,
    // naming the cause. Returns whether a display is set now. Main thread.
    static bool provideForProcess();

    // ":N".
    const std::string& name() const { return name_; }
    int number() const { return number_; }
    const std::string& authorityFile() const { return authorityFile_; }
    pid_t serverProcess() const { return server_; }

    static constexpr const char* errorDomain = "VirtualDisplayErrorDomain";
    enum ErrorCode { ServerMissing = -1, StartFailed = -2 };

private:
    VirtualDisplay() = default;
    void stop();

    std::string folder_;
    std::string authorityFile_;
    std::string name_;
    int number_ = -1;
    pid_t server_ = -1;
};

}  // namespace platform
