/*
 * Builds requests from a URL or text and works out the headers actually sent, adding no-cache
 * directives for the reload cache policies.
 */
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

HTTPHeaders URLRequest::headersToSend() const
{
    // Works on a copy so the request's own headers stay as the caller set them.
    HTTPHeaders headers = headers_;
    switch (cachePolicy_) {
    case CachePolicy::ReloadIgnoringLocalCacheData:
    case CachePolicy::ReloadIgnoringLocalAndRemoteCacheData:
    case CachePolicy::ReloadRevalidatingCacheData:
        // Headers the caller set are left as they are; for example, an explicit "Cache-Control:
        // max-age=0" survives a reload policy.
        if (!headers.contains("Cache-Control"))
            headers.set("Cache-Control", "no-cache");
        if (!headers.contains("Pragma"))
            headers.set("Pragma", "no-cache");
        break;
    default:
        break;
    }
    return headers;
}

}  // namespace platform
