#pragma once

#include "ads/landing/AdwickStoreURLCleanerDelegate.h"
#include "platform/core/URL.h"
#include "platform/net/URLConnectionDelegate.h"

#include <memory>
#include <optional>

namespace platform {
class URLConnection;
}

// Turns a store link into a plain store address. A link on a store host is
// rebuilt and opened by the system at once; any other (an affiliate click, a
// store-scheme address) is followed through its redirects in the background,
// and the delegate gets the rebuilt address of the last hop that redirected,
// or the link unchanged when following it failed. Nothing is shown.
class AdwickStoreURLCleaner : public platform::URLConnectionDelegate, public std::enable_shared_from_this<AdwickStoreURLCleaner> {
public:
    static std::shared_ptr<AdwickStoreURLCleaner> create(const platform::URL& url, std::weak_ptr<AdwickStoreURLCleanerDelegate> delegate);
    ~AdwickStoreURLCleaner() override;

    static constexpr size_t maximumBodySize = 4 * 1024 * 1024;

    static bool isStoreURL(const platform::URL&);
    static bool storeURLMightHaveRedirects(const platform::URL&);
    // The primary store host with the source's path, and its query when it has one.
    static platform::URL cleanStoreURLWithURL(const platform::URL&);

    const platform::URL& userProvidedURL() const { return userProvidedURL_; }
    const std::optional<platform::URL>& redirectFreeStoreURL() const { return redirectFreeStoreURL_; }
    // Whether the redirects are still being followed.
    bool isFollowing() const { return connection_ != nullptr; }
    // The delegate hears nothing afterwards.
    void cancel();

    // URLConnectionDelegate
    std::optional<platform::URLRequest> willSendRequest(platform::URLConnection&, platform::URLRequest request,
        const platform::URLResponse& redirectResponse) override;
    void didFinishLoading(platform::URLConnection&) override;
    void didFailWithError(platform::URLConnection&, const platform::Error&) override;

private:
    AdwickStoreURLCleaner(platform::URL url, std::weak_ptr<AdwickStoreURLCleanerDelegate> delegate);
    void start();
    void report(const platform::URL&);

    platform::URL userProvidedURL_;
    std::optional<platform::URL> redirectFreeStoreURL_;
    std::shared_ptr<platform::URLConnection> connection_;
    std::weak_ptr<AdwickStoreURLCleanerDelegate> delegate_;
};
