#pragma once

#include "platform/net/SandboxMode.h"
#include "sandbox/SandboxServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// A sandbox server on a free loopback port, with this process's HTTP stack in
// sandbox mode for as long as the scope lives.
class SandboxScope {
public:
    SandboxScope()
    {
        std::string error;
        server_ = sandbox::SandboxServer::start({}, &error);
        EXPECT_TRUE(server_) << error;
        if (server_)
            platform::SandboxMode::setProxyAddress(server_->address());
    }
    ~SandboxScope()
    {
        platform::SandboxMode::setProxyAddress(std::nullopt);
        if (server_)
            server_->stop();
    }
    sandbox::SandboxServer& server() { return *server_; }
    std::vector<sandbox::RequestLog::Entry> requestsTo(const std::string& path)
    {
        return server_->requestLog().entriesMatching([&](const auto& entry) { return entry.path == path; });
    }

private:
    std::unique_ptr<sandbox::SandboxServer> server_;
};

}  // namespace testing_support
