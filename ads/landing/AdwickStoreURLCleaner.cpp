/*
 * Recognises application-store links: the store's own scheme, either store host with or without an
 * "ax." prefix, compared in lower case, or the affiliate click host.
 */
#include "ads/landing/AdwickStoreURLCleaner.h"

#include "platform/core/ASCII.h"
#include "platform/core/URL.h"

bool AdwickStoreURLCleaner::isStoreURL(const platform::URL& url)
{
    if (url.scheme() == storeScheme)
        return true;
    // Host names compare without regard to case.
    std::string host = platform::ASCII::lowercased(url.host());
    for (std::string_view store : {primaryStoreHost, secondStoreHost}) {
        if (host == store || (host.starts_with("ax.") && std::string_view(host).substr(3) == store))
            return true;
    }
    return host == affiliateClickHost;
}
