#pragma once

#include "platform/core/Error.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URLResponse.h"

#include <cstddef>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The one thread that runs every HTTP transfer of the process (libcurl's
// multi interface: connection reuse, many transfers at once). It hands what
// it receives to the main run loop in batches: whatever arrived for a
// transfer during one pass of its loop goes over in a single posted task.
//
// A transfer is one hop: redirects are not followed here, so that the
// connection above can show each hop to its delegate.
class NetworkThread {
public:
    struct Batch {
        enum class End { None, Finished, Redirected, Failed };
        std::optional<URLResponse> response;
        std::string data;
        End end = End::None;
        std::optional<Error> error;
        // For a redirect: the response (also in `response`), its Location
        // and its body, in case the delegate declines to follow it.
        std::string location;
    };

    struct Transfer {
        // Set before start(); read only by the network thread afterwards.
        URL url;                // the URL as the caller sees it (reported in responses)
        std::string wireURL;    // what is put on the wire (may differ in sandbox mode)
        std::optional<std::string> proxy;
        std::string method;
        HTTPHeaders headers;
        std::optional<std::string> body;
        double timeoutInterval = 60;
        size_t maximumBodySize = 0;
        // Called on the main run loop with each batch; the last one has an end.
        std::function<void(Batch)> deliver;

        explicit Transfer(URL u);
        ~Transfer();

    private:
        friend class NetworkThread;
        struct State;
        std::unique_ptr<State> state;
    };

    static NetworkThread& shared();

    void start(std::shared_ptr<Transfer> transfer);
    // Stops the transfer; the caller must ignore any batch already posted.
    void cancel(std::shared_ptr<Transfer> transfer);

private:
    NetworkThread();
    void run();
    void takeRequests();
    void addToMulti(const std::shared_ptr<Transfer>&);
    void removeFromMulti(Transfer&);
    void complete(Transfer&, int curlCode);
    void flush(Transfer&);
    void expireIdleTransfers();
    int pollTimeoutMilliseconds() const;
    void post(const std::shared_ptr<Transfer>&, Batch);
    static size_t onHeader(char* buffer, size_t size, size_t count, void* transfer);
    static size_t onBody(char* buffer, size_t size, size_t count, void* transfer);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> toStart_;
    std::vector<std::shared_ptr<Transfer>> toCancel_;
    // The network thread's own; never touched from elsewhere.
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<Transfer>> active_;
    static constexpr size_t maximumIdleHandles = 64;
    std::vector<void*> idleHandles_;
    // Batches of one pass of the loop, handed to the main loop in one task.
    std::vector<std::pair<std::shared_ptr<Transfer>, Batch>> outgoing_;
    void sendOutgoing();
    // Set while the thread waits in poll, so that start() and cancel() only
    // pay for a wake-up when one is needed.
    std::atomic<bool> sleeping_ = false;
    void wakeUpIfSleeping();
};

}  // namespace platform
