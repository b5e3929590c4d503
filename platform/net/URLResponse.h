#pragma once

#include "platform/core/URL.h"
#include "platform/net/HTTPHeaders.h"

#include <cstdint>
#include <string>

namespace platform {

// The head of an HTTP answer: where it came from, its status and fields.
class URLResponse {
public:
    URLResponse(URL url, int statusCode, HTTPHeaders headers);

    const URL& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const HTTPHeaders& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.value(name); }
    // The Content-Length, or -1 when the server did not say.
    int64_t expectedContentLength() const;
    // The Content-Type without its parameters, lower-cased; empty when absent.
    std::string mimeType() const;

private:
    URL url_;
    int statusCode_;
    HTTPHeaders headers_;
};

}  // namespace platform
