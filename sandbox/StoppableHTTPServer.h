#pragma once

#include <httplib.h>

#include <mutex>
#include <set>

namespace sandbox {

// The HTTP server, keeping the connections it serves, so that stopping can
// end them at once. The library notices a stop only between requests and
// between chunks: without this, a worker reading a half-sent request, waiting
// on an idle kept-alive connection or writing to a client that no longer
// reads would hold the stop for its whole time-out.
//
// Each connection's socket is shut down and closed here, under the same lock
// as the sweep, so the sweep never touches a descriptor that was closed and
// reused meanwhile (by this server or by anything else in the process).
class StoppableHTTPServer : public httplib::Server {
public:
    // Shuts down every connection being served, and every one that begins
    // later; call it after stop(), which closes the listening socket.
    void shutDownConnections();
    // Resets the connection from the client at `peerPort`: the client gets a
    // TCP reset and no byte of an answer. The worker serving it may go on
    // writing; its write fails and it closes the connection as after any
    // failure.
    void resetConnectionFrom(int peerPort);

private:
    bool process_and_close_socket(socket_t socket) override;
    // Waits for the next request on a kept-alive connection; false when none
    // comes within the time-out.
    bool awaitRequest(socket_t socket) const;

    std::mutex mutex_;
    std::set<socket_t> connections_;
    bool shuttingDown_ = false;
};

}  // namespace sandbox
