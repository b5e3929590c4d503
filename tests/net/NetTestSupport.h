#pragma once

// Shared by the network and sandbox tests: a sandbox server on loopback for
// each test suite, and a delegate that writes down what it is told.

#include "platform/core/Error.h"
#include "platform/core/RunLoop.h"
#include "platform/net/SandboxMode.h"
#include "platform/net/URLConnection.h"
#include "sandbox/SandboxServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nettest {

class RecordingDelegate : public platform::URLConnectionDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::string> redirects;  // "from -> to"
    std::optional<platform::URLResponse> response;
    std::string body;
    std::optional<platform::Error> error;
    int endings = 0;
    // When set, answers redirects with nullopt (stops following).
    bool stopAtRedirect = false;
    std::function<void(platform::URLConnection&)> onData;

    std::optional<platform::URLRequest> willSendRequest(
        platform::URLConnection&, platform::URLRequest request, const platform::URLResponse& redirect) override
    {
        redirects.push_back(redirect.url().absoluteString() + " -> " + request.url()->absoluteString());
        events.push_back("redirect " + std::to_string(redirect.statusCode()));
        if (stopAtRedirect)
            return std::nullopt;
        return request;
    }
    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse& r) override
    {
        events.push_back("response " + std::to_string(r.statusCode()));
        response = r;
    }
    void didReceiveData(platform::URLConnection& connection, std::string_view data) override
    {
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(data);
        if (onData)
            onData(connection);
    }
    void didFinishLoading(platform::URLConnection&) override
    {
        events.push_back("finish");
        ++endings;
    }
    void didFailWithError(platform::URLConnection&, const platform::Error& e) override
    {
        events.push_back("fail " + std::to_string(e.code()));
        error = e;
        ++endings;
    }
    bool ended() const { return endings > 0; }
};

// Each suite runs its own sandbox server and stops it in its teardown, so no
// server thread outlives the tests; each test starts in sandbox mode with no
// faults.
class SandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        suiteServer() = sandbox::SandboxServer::start({}, &error);
        if (!suiteServer()) {
            ADD_FAILURE() << "sandbox did not start: " << error;
            std::abort();
        }
    }
    static void TearDownTestSuite()
    {
        platform::SandboxMode::setProxyAddress(std::nullopt);
        suiteServer().reset();
    }
    void SetUp() override
    {
        server().faults().clearAll();
        platform::SandboxMode::setProxyAddress(server().address());
    }
    void TearDown() override { server().faults().clearAll(); }
    static sandbox::SandboxServer& server() { return *suiteServer(); }

private:
    static std::unique_ptr<sandbox::SandboxServer>& suiteServer()
    {
        static std::unique_ptr<sandbox::SandboxServer> server;
        return server;
    }
};

struct Loaded {
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<platform::URLConnection> connection;
};

// Starts a load and runs the main loop until it ends (or 20 s pass).
inline Loaded load(platform::URLRequest request, std::shared_ptr<RecordingDelegate> delegate = nullptr)
{
    if (!delegate)
        delegate = std::make_shared<RecordingDelegate>();
    auto connection = platform::URLConnection::create(std::move(request), delegate);
    platform::RunLoop::main().runUntil([&] { return delegate->ended(); }, 20.0);
    return {delegate, connection};
}

inline Loaded load(std::string_view url)
{
    return load(platform::URLRequest::fromString(url));
}

}  // namespace nettest
