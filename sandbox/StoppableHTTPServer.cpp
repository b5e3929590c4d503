/*
 * Keeps every connection it serves in a mutex-guarded set, so a stop can shut all of them down and
 * a single one can be reset by its client's port. process_and_close_socket registers the socket,
 * runs the keep-alive loop and then unregisters, shuts down and closes it under the same lock, so
 * the sweeps only ever touch descriptors that are still open. Once shuttingDown_ is set it stays
 * set, so a connection registered after the sweep is shut down as soon as it is inserted.
 */
#include "sandbox/StoppableHTTPServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sandbox {

void StoppableHTTPServer::shutDownConnections()
{
    std::lock_guard lock(mutex_);
    // Set under the lock before the sweep, so a connection registered after this is shut down on
    // insertion instead of being missed.
    shuttingDown_ = true;
    for (socket_t socket : connections_)
        ::shutdown(socket, SHUT_RDWR);
}

namespace {

int peerPortOf(int socket)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    // The result is -1 when the peer cannot be read or the address is neither IPv4 nor IPv6.
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    return -1;
}

}  // namespace

void StoppableHTTPServer::resetConnectionFrom(int peerPort)
{
    std::lock_guard lock(mutex_);
    for (socket_t socket : connections_) {
        // Every registered connection whose peer port matches is reset; when none matches, nothing
        // happens.
        if (peerPortOf(socket) != peerPort)
            continue;
        // Disconnecting sends the reset at once, while the descriptor stays
        // the worker's to close.
        sockaddr unspecified {};
        unspecified.sa_family = AF_UNSPEC;
        (void)::connect(socket, &unspecified, sizeof unspecified);
    }
}

bool StoppableHTTPServer::awaitRequest(socket_t socket) const
{
    pollfd descriptor {socket, POLLIN, 0};
    int result;
    do {
        // The keep-alive time-out is in seconds and poll takes milliseconds: 5 s becomes 5000. An
        // interrupted poll restarts with the full time-out.
        result = ::poll(&descriptor, 1, static_cast<int>(keep_alive_timeout_sec_ * 1000));
    } while (result < 0 && errno == EINTR);
    // A closed or shut down connection is readable too: its read then ends it.
    return result > 0;
}

// The library's own loop, step for step, but for where the socket is closed.
bool StoppableHTTPServer::process_and_close_socket(socket_t socket)
{
    {
        std::lock_guard lock(mutex_);
        connections_.insert(socket);
        if (shuttingDown_)
            ::shutdown(socket, SHUT_RDWR);
    }
    bool served = false;
    // The loop ends when the keep-alive count runs out, when the listening socket has been
    // invalidated by a stop, or when no request arrives in time.
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET && awaitRequest(socket); --left) {
        // On the last allowed request, process_request is told to close the connection.
        bool closeConnection = left == 1;
        bool connectionClosed = false;
        served = httplib::detail::process_client_socket(socket, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
            write_timeout_usec_, [&](httplib::Stream& stream) {
                return process_request(stream, closeConnection, connectionClosed, nullptr);
            });
        if (!served || connectionClosed)
            break;
    }
    // The lock is held through erase, shutdown and close, so a sweep cannot hit this descriptor
    // after it is closed and reused.
    std::lock_guard lock(mutex_);
    connections_.erase(socket);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return served;
}

}  // namespace sandbox
