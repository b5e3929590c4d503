#include "ads/landing/AdwickStoreURLCleaner.h"

#include "ads/landing/AdwickLandingHosts.h"
#include "platform/core/ASCII.h"
#include "platform/core/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Application.h"

using namespace platform;

namespace {

bool isStoreHost(std::string_view host)
{
    for (std::string_view store : {AdwickLandingHosts::primaryStoreHost, AdwickLandingHosts::secondStoreHost}) {
        if (ASCII::equalIgnoringCase(host, store))
            return true;
        if (host.size() == store.size() + 3 && ASCII::equalIgnoringCase(host.substr(0, 3), "ax.")
            && ASCII::equalIgnoringCase(host.substr(3), store))
            return true;
    }
    return false;
}

}  // namespace

bool AdwickStoreURLCleaner::isStoreURL(const URL& url)
{
    return isStoreHost(url.host()) || ASCII::equalIgnoringCase(url.host(), AdwickLandingHosts::affiliateClickHost)
        || url.scheme() == AdwickLandingHosts::storeScheme;
}

bool AdwickStoreURLCleaner::storeURLMightHaveRedirects(const URL& url) { return !isStoreHost(url.host()); }

URL AdwickStoreURLCleaner::cleanStoreURLWithURL(const URL& url)
{
    std::string text = "http://" + std::string(AdwickLandingHosts::primaryStoreHost) + url.path();
    // A source without a query gets no "?" at all.
    if (url.query())
        text += "?" + *url.query();
    return URL::parse(text).value_or(url);
}

std::shared_ptr<AdwickStoreURLCleaner> AdwickStoreURLCleaner::create(const URL& url, std::weak_ptr<AdwickStoreURLCleanerDelegate> delegate)
{
    std::shared_ptr<AdwickStoreURLCleaner> cleaner(new AdwickStoreURLCleaner(url, std::move(delegate)));
    cleaner->start();
    return cleaner;
}

AdwickStoreURLCleaner::AdwickStoreURLCleaner(URL url, std::weak_ptr<AdwickStoreURLCleanerDelegate> delegate)
    : userProvidedURL_(std::move(url)), delegate_(std::move(delegate))
{
}

AdwickStoreURLCleaner::~AdwickStoreURLCleaner() { cancel(); }

void AdwickStoreURLCleaner::start()
{
    if (!storeURLMightHaveRedirects(userProvidedURL_)) {
        Application::shared().openURL(cleanStoreURLWithURL(userProvidedURL_));
        return;
    }
    // Only the redirects matter; a hostile last hop cannot make the body costly.
    URLRequest request(userProvidedURL_);
    request.setMaximumBodySize(maximumBodySize);
    connection_ = URLConnection::create(std::move(request), weak_from_this());
}

void AdwickStoreURLCleaner::cancel()
{
    if (auto connection = std::move(connection_))
        connection->cancel();
}

std::optional<URLRequest> AdwickStoreURLCleaner::willSendRequest(URLConnection&, URLRequest request, const URLResponse& redirectResponse)
{
    redirectFreeStoreURL_ = redirectResponse.url();
    return request;
}

void AdwickStoreURLCleaner::didFinishLoading(URLConnection&)
{
    report(cleanStoreURLWithURL(redirectFreeStoreURL_.value_or(userProvidedURL_)));
}

void AdwickStoreURLCleaner::didFailWithError(URLConnection&, const Error&) { report(userProvidedURL_); }

void AdwickStoreURLCleaner::report(const URL& url)
{
    connection_.reset();
    // The delegate lets go of the cleaner in its callback.
    RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
    if (auto delegate = delegate_.lock())
        delegate->cleanerDidGenerateURL(*this, url);
}
