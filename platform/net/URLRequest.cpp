#include "platform/net/URLRequest.h"

namespace platform {

URLRequest::URLRequest(std::optional<URL> url, CachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url))
    , timeoutInterval_(timeoutInterval)
    , cachePolicy_(cachePolicy)
{
}

URLRequest URLRequest::fromString(std::string_view text, CachePolicy cachePolicy, double timeoutInterval)
{
    return URLRequest(URL::parse(text), cachePolicy, timeoutInterval);
}

}  // namespace platform
