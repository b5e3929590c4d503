#pragma once

#include "platform/core/AdaptiveSpin.h"
#include "platform/core/Error.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/core/URL.h"

#include <cstddef>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    // A response's status and its header lines as they came ("Name: value"
    // lines, CRLF-ended); parsed on the main thread, off this busy one.
    struct ResponseHead {
        int status = 0;
        std::string fields;
    };

    struct Batch {
        enum class End { None, Finished, Redirected, Failed };
        std::optional<ResponseHead> head;
        std::string data;
        End end = End::None;
        std::optional<Error> error;
    };

    struct Transfer {
        // Set before start(); read only by the network thread afterwards.
        std::string wireURL;    // what is put on the wire (may differ from the caller's URL in sandbox mode)
        std::optional<std::string> proxy;
        std::string method;
        HTTPHeaders headers;
        std::optional<std::string> body;
        double timeoutInterval = 60;
        size_t maximumBodySize = 0;
        // Called on the main run loop with each batch; the last one has an end.
        std::function<void(Batch)> deliver;

        Transfer();
        ~Transfer();

    private:
        friend class NetworkThread;
        struct State;
        std::unique_ptr<State> state;
    };

    // Started on first use and never freed; stopped at exit.
    static NetworkThread& shared();

    void start(std::shared_ptr<Transfer> transfer);
    // Stops the transfer; the caller must ignore any batch already posted.
    void cancel(std::shared_ptr<Transfer> transfer);
    // Ends every transfer and joins the thread; what starts afterwards is
    // dropped unanswered. The shared thread is stopped by an exit handler.
    void stop();

private:
    NetworkThread();
    void run();
    void abandonTransfers();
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
    static int onRequestReady(void* transfer, char* remoteAddress, char* localAddress, int remotePort, int localPort);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> toStart_;
    std::vector<std::shared_ptr<Transfer>> toCancel_;
    std::atomic<bool> hasRequests_ = false;
    std::thread thread_;
    std::mutex joinMutex_;
    std::atomic<bool> stopping_ = false;
    bool stopped_ = false;  // guarded by mutex_
    // The network thread's own; never touched from elsewhere.
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<Transfer>> active_;
    static constexpr size_t maximumIdleHandles = 64;
    // A handle that only ever ran bodiless GET or HEAD requests can take the
    // next such request without a reset, which would free its buffers.
    struct IdleHandle {
        void* easy;
        bool needsReset;
    };
    std::vector<IdleHandle> idleHandles_;
    IdleHandle takeHandle();
    // Batches of one pass of the loop, handed to the main loop in one task.
    std::vector<std::pair<std::shared_ptr<Transfer>, Batch>> outgoing_;
    // Returns whether anything was handed over.
    bool sendOutgoing();
    // Set while the thread waits in poll, so that start() and cancel() only
    // pay for a wake-up when one is needed.
    std::atomic<bool> sleeping_ = false;
    std::atomic<bool> wakeUpSent_ = false;
    void wakeUpIfSleeping();
};

}  // namespace platform
