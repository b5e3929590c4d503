#pragma once

#include "platform/core/URL.h"
#include "platform/net/HTTPHeaders.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What to load: a URL, a method, header fields, an optional body and the
// limits of the load. A request whose text did not parse has no URL and
// fails with "bad URL" when a connection starts it.
class URLRequest {
public:
    enum class CachePolicy {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
        ReloadIgnoringLocalAndRemoteCacheData = 4,
        ReloadRevalidatingCacheData = 5,
    };

    static constexpr double defaultTimeoutInterval = 60.0;
    static constexpr size_t defaultMaximumBodySize = 32 * 1024 * 1024;

    URLRequest() = default;
    explicit URLRequest(std::optional<URL> url, CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = defaultTimeoutInterval);
    static URLRequest fromString(std::string_view text, CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = defaultTimeoutInterval);

    const std::optional<URL>& url() const { return url_; }
    void setURL(std::optional<URL> url) { url_ = std::move(url); }

    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.value(name); }
    void setValueForHTTPHeaderField(std::string_view value, std::string_view name) { headers_.set(name, value); }

    const std::optional<std::string>& httpBody() const { return body_; }
    void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }

    // Seconds the load may go without receiving anything before it times out.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    // There is no local response cache; the reload policies ask servers and
    // proxies not to answer from theirs.
    CachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }
    // The header fields as they go on the wire: the request's own, plus
    // "Cache-Control" and "Pragma" set to "no-cache" under a reload policy
    // unless the request sets them itself.
    HTTPHeaders headersToSend() const;

    // A body longer than this fails the load with "data length exceeds maximum".
    size_t maximumBodySize() const { return maximumBodySize_; }
    void setMaximumBodySize(size_t bytes) { maximumBodySize_ = bytes; }

private:
    std::optional<URL> url_;
    std::string method_ = "GET";
    HTTPHeaders headers_;
    std::optional<std::string> body_;
    double timeoutInterval_ = defaultTimeoutInterval;
    CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
    size_t maximumBodySize_ = defaultMaximumBodySize;
};

}  // namespace platform
