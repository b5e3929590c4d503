/*
 * Runs one HTTP load per start. start records the inspector context, builds the request with the
 * user agent, the device header and an optional POST body, rejects anything but http addresses,
 * and opens a connection that refers to the download weakly. The connection callbacks collect the
 * body, fail early on an error status, and end in finish or fail. finish keeps the object alive
 * until the end of the run-loop turn, drops its own hold, reports to the inspector and calls one
 * selector if the delegate still exists. cancel tears everything down without any callback.
 */
#include "ads/core/AdwickURLDownload.h"

#include "ads/core/AdwickInspector.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/ASCII.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UnicodeWhitespace.h"
#include "platform/core/URL.h"
#include "platform/net/URLConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace platform;

namespace {

// Appended unchanged to the user agent; it has the same text as AdwickView::versionTag.
constexpr const char* kVersionTag = "20090609";

}  // namespace

// Each instance registers with this counter through its liveInstance_ member.
platform::LiveObjectCounter AdwickURLDownload::liveCounter("downloads");

// The constructor is private, so make_shared cannot be used; every download must be owned by a
// shared_ptr for start's weak_from_this and shared_from_this.
std::shared_ptr<AdwickURLDownload> AdwickURLDownload::create()
{
    return std::shared_ptr<AdwickURLDownload>(new AdwickURLDownload);
}

// Cancels a connection still open, so it cannot call back into a destroyed object.
AdwickURLDownload::~AdwickURLDownload() { dropConnection(); }

// For example, system version "3.0.1" becomes "3_0_1" and locale "en_US" becomes "en_us" inside
// the agent string.
std::string AdwickURLDownload::formatUserAgent(const std::string& model, const std::string& systemName,
                                               const std::string& systemVersion, const std::string& machine,
                                               const std::string& locale)
{
    std::string version = systemVersion;
    std::replace(version.begin(), version.end(), '.', '_');
    std::string lowered = platform::ASCII::lowercased(locale);
    return "Mozilla/5.0 (" + model + "; U; CPU " + systemName + " " + version + " like Mac OS X; HW " + machine + "; " +
        lowered + ") AppleWebKit/525.18.1 (KHTML, like Gecko) (Adwick-SDK-" + kVersionTag + ")";
}

const std::string& AdwickURLDownload::userAgent()
{
    // Built on the first call and never freed; "(null)" stands in for a missing locale.
    static const std::string* agent = [] {
        const auto& device = Device::current();
        auto locale = AdwickLocalizer::sharedLocalizer().currentLocale();
        return new std::string(formatUserAgent(device.model, device.systemName, device.systemVersion, device.machine,
                                               locale.value_or("(null)")));
    }();
    return *agent;
}

void AdwickURLDownload::loadContentsOfURLAtString(std::string_view url) { loadContentsOfURLAtString(url, std::nullopt); }

// Any exception from start becomes a RequestPreparationFailed error delivered through the failure
// selector.
void AdwickURLDownload::loadContentsOfURLAtString(std::string_view url, std::optional<std::string> postBody)
{
    try {
        start(url, std::move(postBody));
    } catch (...) {
        fail(RequestPreparationFailed, "the request could not be prepared");
    }
}

void AdwickURLDownload::start(std::string_view url, std::optional<std::string> postBody)
{
    // Inspector context is taken only if a DownloadScope is active at start time; downloads
    // started outside one are never reported.
    if (AdwickInspector::isListening() && AdwickInspector::currentPurpose()) {
        inspectorAd_ = AdwickInspector::currentAd();
        inspectorPurpose_ = AdwickInspector::currentPurpose();
        inspectorStart_ = Clock::shared().now();
    }
    targetURL_ = std::string(UnicodeWhitespace::trimmed(url));
    URLRequest request(URL::parse(targetURL_), URLRequest::CachePolicy::UseProtocolCachePolicy, timeoutInterval);
    request.setValueForHTTPHeaderField(userAgent(), "USER-AGENT");
    if (const auto& identifier = Device::current().uniqueIdentifier; !identifier.empty())
        request.setValueForHTTPHeaderField(identifier, "X-ADWICK-ISU");
    if (postBody) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(postBody));
    }
    request.setMaximumBodySize(maximumBodySize_);
    // An earlier connection is cancelled, so starting again replaces the previous load.
    dropConnection();

    // Only web addresses are loaded: anything else cannot make a connection.
    const auto& parsed = request.url();
    if (!parsed || !parsed->isHTTP() || parsed->host().empty()) {
        fail(ConnectionCreationFailed, "not a web address");
        return;
    }
    // The connection gets a weak reference, so it does not keep the download alive;
    // selfWhileLoading_ does that instead.
    activeConnection_ = URLConnection::create(std::move(request), weak_from_this());
    if (!activeConnection_) {
        fail(ConnectionCreationFailed, "no connection could be made");
        return;
    }
    // selfWhileLoading_ is released only in finish or cancel.
    data_.clear();
    selfWhileLoading_ = shared_from_this();
}

void AdwickURLDownload::dropConnection()
{
    if (activeConnection_) {
        activeConnection_->cancel();
        activeConnection_.reset();
    }
}

void AdwickURLDownload::cancel()
{
    // The selectors and delegate are cleared, so no callback follows; the object is kept alive
    // until the end of the turn, so a cancel made inside a callback does not destroy it mid-call.
    dropConnection();
    data_.clear();
    data_.shrink_to_fit();
    delegate_.reset();
    successSelector_ = nullptr;
    failureSelector_ = nullptr;
    auto self = std::move(selfWhileLoading_);
    if (self)
        RunLoop::main().keepAliveUntilEndOfTurn(self);
}

void AdwickURLDownload::fail(ErrorCode code, std::optional<std::string> message)
{
    // The error carries errorDomain and the code; the failure selector then runs through finish.
    error_ = Error(std::string(errorDomain), code, std::move(message));
    finish(false);
}

void AdwickURLDownload::finish(bool succeeded)
{
    auto self = shared_from_this();
    // The object is kept alive before its own hold is dropped; without this, resetting
    // selfWhileLoading_ could destroy it inside this call.
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    selfWhileLoading_.reset();
    // The inspector hears of the download even when the delegate is already gone.
    if (inspectorPurpose_)
        reportToInspector(succeeded);
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    const Selector& selector = succeeded ? successSelector_ : failureSelector_;
    if (selector) {
        Selector call = selector;  // the callback may cancel, which clears the selectors
        call(*this);
    }
}

void AdwickURLDownload::didReceiveResponse(URLConnection&, const URLResponse& response)
{
    // The body is reset on each response, so only the last response's data is kept.
    data_.clear();
    statusCode_ = response.statusCode();
    // The connection is dropped before failing, so no further data or a finish callback can
    // follow; for example, 404 gives "HTTP status 404".
    if (response.statusCode() >= 400) {
        dropConnection();
        fail(HTTPStatusFailure, "HTTP status " + std::to_string(response.statusCode()));
    }
}

void AdwickURLDownload::didReceiveData(URLConnection&, std::string_view bytes) { data_.append(bytes); }

void AdwickURLDownload::didFinishLoading(URLConnection&)
{
    // The connection is released before the success callback runs.
    activeConnection_.reset();
    finish(true);
}

void AdwickURLDownload::didFailWithError(URLConnection&, const Error& error)
{
    activeConnection_.reset();
    fail(ConnectionFailed, "the load failed: " + error.localizedDescription());
}

void AdwickURLDownload::reportToInspector(bool succeeded) const
{
    // The identifier is null when unset, and seconds are measured from the time stamped in start.
    std::vector<std::pair<std::string, Value>> fields {
        {"purpose", Value(inspectorPurpose_)},
        {"identifier", identifier_ ? Value(*identifier_) : Value()},
        {"url", Value(targetURL_)},
        {"status", Value(statusCode_)},
        {"bytes", Value(static_cast<long>(data_.size()))},
        {"seconds", Value(Clock::shared().now() - inspectorStart_)},
        {"ok", Value(succeeded)},
    };
    if (!succeeded && error_)
        fields.emplace_back("error", Value::dictionary(AdwickInspector::errorFields(*error_)));
    AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Download, inspectorAd_, std::move(fields));
}

std::string AdwickURLDownload::description() const
{
    char address[32];
    // Prints the object's address with %p into a 32-byte buffer.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<AdwickURLDownload ") + address + " identifier:" + identifier_.value_or("(null)") + " url:" +
        targetURL_ + ">";
}
