/*
 * Runs a one-thread HTTP/1.1 responder on a loopback port that the kernel chooses. start() opens a
 * nonblocking listener, an epoll set and an eventfd, registers the listener and the eventfd, and
 * hands the object to a thread running run(). run() accepts connections, buffers each one's bytes,
 * and answers every complete header block, ended by a blank line, with the same fixed 200 reply
 * while keeping the connection open. The destructor signals the eventfd, which makes run() close
 * every connection and return; the thread is then joined and the descriptors closed.
 */
#include "LoopbackResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

}  // namespace

std::unique_ptr<LoopbackResponder> LoopbackResponder::start()
{
    std::unique_ptr<LoopbackResponder> responder(new LoopbackResponder);
    responder->listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is zeroed, so its port is zero and the kernel picks a free one, which
    // getsockname reads back for url().
    if (bind(responder->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(responder->listener_, 128) != 0)
        return nullptr;
    socklen_t length = sizeof address;
    getsockname(responder->listener_, reinterpret_cast<sockaddr*>(&address), &length);
    responder->port_ = ntohs(address.sin_port);
    responder->epoll_ = epoll_create1(EPOLL_CLOEXEC);
    responder->stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (int fd : {responder->listener_, responder->stop_}) {
        epoll_event event {.events = EPOLLIN, .data = {.fd = fd}};
        epoll_ctl(responder->epoll_, EPOLL_CTL_ADD, fd, &event);
    }
    // The thread holds a raw pointer; the destructor joins the thread before the object goes, so
    // the pointer outlives run().
    responder->thread_ = std::thread([raw = responder.get()] { raw->run(); });
    return responder;
}

LoopbackResponder::~LoopbackResponder()
{
    uint64_t one = 1;
    // Makes the eventfd readable, which wakes epoll_wait in run() and takes the stop path there;
    // join then waits for it.
    [[maybe_unused]] auto written = write(stop_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, epoll_, stop_}) {
        if (fd >= 0)
            close(fd);
    }
}

void LoopbackResponder::run()
{
    // What each connection has received of a request not yet answered.
    std::unordered_map<int, std::string> pending;
    epoll_event events[64];
    for (;;) {
        int count = epoll_wait(epoll_, events, 64, -1);
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            if (fd == stop_) {
                for (auto& [connection, unused] : pending)
                    close(connection);
                return;
            }
            if (fd == listener_) {
                // The listener is nonblocking, so accept4 loops until it fails, taking every
                // connection that one readiness event announced.
                while (true) {
                    int connection = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (connection < 0)
                        break;
                    int yes = 1;
                    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    epoll_event event {.events = EPOLLIN, .data = {.fd = connection}};
                    epoll_ctl(epoll_, EPOLL_CTL_ADD, connection, &event);
                    // An empty entry per connection, so that the stop path closes it too.
                    pending[connection];
                }
                continue;
            }
            auto& received = pending[fd];
            char buffer[4096];
            ssize_t got = read(fd, buffer, sizeof buffer);
            // Zero means the peer closed and negative a read error; either way the connection
            // leaves the epoll set, is closed and its buffer dropped.
            if (got <= 0) {
                epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
                close(fd);
                pending.erase(fd);
                continue;
            }
            received.append(buffer, static_cast<size_t>(got));
            // Small answers to small requests: a write never blocks here.
            std::string answers;
            // Each full header block earns one answer: two pipelined GETs in one read send two
            // copies of kAnswer together, and a trailing partial request stays in received until
            // more arrives.
            for (size_t end; (end = received.find("\r\n\r\n")) != std::string::npos;) {
                received.erase(0, end + 4);
                answers.append(kAnswer);
            }
            if (!answers.empty())
                [[maybe_unused]] auto sent = send(fd, answers.data(), answers.size(), MSG_NOSIGNAL);
        }
    }
}
