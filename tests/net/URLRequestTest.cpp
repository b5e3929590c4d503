#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(URLRequestTest, ReloadPoliciesAskForAFreshAnswerUnlessTheRequestSaysOtherwise)
{
    using Policy = URLRequest::CachePolicy;
    // Each row pairs a policy with whether it must ask for a fresh answer: the three reload
    // policies must, and the default and cache-using policies must not.
    struct Case {
        Policy policy;
        bool fresh;
    } cases[] = {
        {Policy::UseProtocolCachePolicy, false},
        {Policy::ReloadIgnoringLocalCacheData, true},
        {Policy::ReturnCacheDataElseLoad, false},
        {Policy::ReturnCacheDataDontLoad, false},
        {Policy::ReloadIgnoringLocalAndRemoteCacheData, true},
        {Policy::ReloadRevalidatingCacheData, true},
    };
    for (const auto& c : cases) {
        URLRequest request = URLRequest::fromString("http://www.demo.test/", c.policy);
        request.setValueForHTTPHeaderField("text/html", "Accept");
        HTTPHeaders headers = request.headersToSend();
        EXPECT_EQ(headers.value("Accept"), std::optional<std::string>("text/html"));
        EXPECT_EQ(headers.value("Cache-Control"), c.fresh ? std::optional<std::string>("no-cache") : std::nullopt);
        EXPECT_EQ(headers.value("Pragma"), c.fresh ? std::optional<std::string>("no-cache") : std::nullopt);
        // The request's own choice stands.
        request.setValueForHTTPHeaderField("max-age=0", "cache-control");
        EXPECT_EQ(request.headersToSend().value("Cache-Control"), std::optional<std::string>("max-age=0"));
    }
}

}  // namespace
