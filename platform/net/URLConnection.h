#pragma once

#include "platform/core/LiveObjectCounter.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <memory>

namespace platform {

// One asynchronous HTTP load. The transfer runs on the network thread; every
// delegate call comes on the main run loop. Redirects are followed one hop at
// a time, each shown to the delegate first. Only http and https are loaded.
//
// A loading connection keeps itself alive until it finishes, fails or is
// cancelled; it holds its delegate weakly. After cancel() nothing is
// delivered, even what was already on its way.
class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    enum class State { Idle, Loading, Finished, Failed, Cancelled };

    static constexpr int maximumRedirects = 16;

    static std::shared_ptr<URLConnection> create(
        URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately = true);
    ~URLConnection();

    void start();
    void cancel();

    State state() const { return state_; }
    // How many connections are loading now (main thread): lets a script or a
    // test wait until the network has answered everything asked of it.
    static size_t loadingCount();
    const URLRequest& originalRequest() const { return originalRequest_; }
    const URLRequest& currentRequest() const { return currentRequest_; }

private:
    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);

    void startHop();
    void failSoon(Error error);
    void receive(uint64_t hop, NetworkThread::Batch batch);
    void followRedirect(URLResponse response, std::string body);
    void deliver(std::optional<URLResponse> response, std::string data, bool finished);
    void fail(const Error& error);
    void end(State state);

    URLRequest originalRequest_;
    URLRequest currentRequest_;
    std::weak_ptr<URLConnectionDelegate> delegate_;
    std::shared_ptr<NetworkThread::Transfer> transfer_;
    std::shared_ptr<URLConnection> selfWhileLoading_;
    State state_ = State::Idle;
    uint64_t hop_ = 0;
    // Live objects of this class, for diagnostics.
    static LiveObjectCounter liveCounter;
    LiveObjectCounter::Instance liveInstance_ {liveCounter};
    int redirects_ = 0;
};

}  // namespace platform
