#pragma once

#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <optional>
#include <string_view>

namespace platform {

class Error;
class URLConnection;

// What a connection tells the object that waits for it, always on the main
// run loop. After didFinishLoading or didFailWithError, or once the
// connection has been cancelled, nothing more arrives.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // A redirect is about to be followed: `request` is the next hop. Answer
    // it (changed or not) to go on, or nullopt to stop: the redirect response
    // is then delivered as the final answer.
    virtual std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request, const URLResponse& redirectResponse)
    {
        (void)redirectResponse;
        return request;
    }
    virtual void didReceiveResponse(URLConnection&, const URLResponse&) { }
    virtual void didReceiveData(URLConnection&, std::string_view) { }
    virtual void didFinishLoading(URLConnection&) { }
    virtual void didFailWithError(URLConnection&, const Error&) { }
};

}  // namespace platform
