#pragma once

#include <memory>
#include <string>
#include <thread>

// The cheapest HTTP/1.1 server that keeps connections alive: one thread, one
// epoll set, the same small answer to every request. It lets the benchmark
// measure the clients rather than the server they share two cores with.
// Requests must not carry a body.
class LoopbackResponder {
public:
    static std::unique_ptr<LoopbackResponder> start();
    ~LoopbackResponder();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    LoopbackResponder() = default;
    void run();

    int listener_ = -1;
    int epoll_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::thread thread_;
};
