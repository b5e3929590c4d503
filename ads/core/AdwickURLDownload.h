#pragma once

#include "platform/core/Error.h"
#include "platform/core/LiveObjectCounter.h"
#include "platform/net/URLConnectionDelegate.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class URLConnection;
}

// The ad client's one HTTP fetcher: loads one URL (GET, or POST with a body)
// with the ad client's user agent and device header, collects the body in
// memory and reports to its delegate through one of two callbacks.
//
// Exactly one callback per started download, unless the caller cancels
// first. A loading download keeps itself alive, and stays alive until the end
// of the run-loop turn in which it calls back, so the delegate may cancel and
// drop it inside the callback. The delegate is not retained: when it is gone,
// nothing is called.
class AdwickURLDownload final : public platform::URLConnectionDelegate,
                                public std::enable_shared_from_this<AdwickURLDownload> {
public:
    static constexpr std::string_view errorDomain = "kAdwickURLDownloadErrorDomain";
    enum ErrorCode { RequestPreparationFailed = -1, ConnectionCreationFailed = -2, HTTPStatusFailure = -3, ConnectionFailed = -4 };
    static constexpr double timeoutInterval = 60.0;
    // A body beyond this fails with ConnectionFailed rather than exhausting memory.
    static constexpr size_t maximumBodySize = 16 * 1024 * 1024;

    using Selector = std::function<void(AdwickURLDownload&)>;

    static std::shared_ptr<AdwickURLDownload> create();
    ~AdwickURLDownload() override;

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
    void setDelegate(std::weak_ptr<void> delegate) { delegate_ = std::move(delegate); }
    void setSuccessSelector(Selector selector) { successSelector_ = std::move(selector); }
    void setFailureSelector(Selector selector) { failureSelector_ = std::move(selector); }
    // A lower limit for answers that are small by nature; set before loading.
    void setMaximumBodySize(size_t bytes) { maximumBodySize_ = std::min(bytes, maximumBodySize); }

    const std::string& data() const { return data_; }
    const std::optional<platform::Error>& error() const { return error_; }
    const std::string& targetURL() const { return targetURL_; }
    // The answer's HTTP status, 0 before one came.
    int statusCode() const { return statusCode_; }

    void loadContentsOfURLAtString(std::string_view url);
    void loadContentsOfURLAtString(std::string_view url, std::optional<std::string> postBody);
    void cancel();
    std::string description() const;

    // Built once per process from the device facts and the user's locale.
    static const std::string& userAgent();
    static std::string formatUserAgent(const std::string& model, const std::string& systemName,
                                       const std::string& systemVersion, const std::string& machine,
                                       const std::string& locale);

    // URLConnectionDelegate
    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse&) override;
    void didReceiveData(platform::URLConnection&, std::string_view) override;
    void didFinishLoading(platform::URLConnection&) override;
    void didFailWithError(platform::URLConnection&, const platform::Error&) override;

private:
    AdwickURLDownload() = default;
    void start(std::string_view url, std::optional<std::string> postBody);
    void finish(bool succeeded);
    void fail(ErrorCode code, std::optional<std::string> message = std::nullopt);
    void reportToInspector(bool succeeded) const;
    void dropConnection();

    std::optional<std::string> identifier_;
    std::weak_ptr<void> delegate_;
    Selector successSelector_;
    Selector failureSelector_;
    std::string data_;
    std::shared_ptr<platform::URLConnection> activeConnection_;
    std::optional<platform::Error> error_;
    std::string targetURL_;
    size_t maximumBodySize_ = maximumBodySize;
    int statusCode_ = 0;
    // Set only while the inspector listens: whose download this is, and when it started.
    uint64_t inspectorAd_ = 0;
    const char* inspectorPurpose_ = nullptr;
    double inspectorStart_ = 0;
    // Live objects of this class, for diagnostics.
    static platform::LiveObjectCounter liveCounter;
    platform::LiveObjectCounter::Instance liveInstance_ {liveCounter};
    std::shared_ptr<AdwickURLDownload> selfWhileLoading_;
};
