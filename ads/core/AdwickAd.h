#pragma once

#include "ads/core/AdwickAdDelegate.h"
#include "ads/core/AdwickDelegate.h"
#include "ads/flex/AdwickFlexAdDelegate.h"
#include "platform/core/LiveObjectCounter.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

#include <memory>
#include <optional>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class AdwickFlexAd;
class AdwickURLDownload;

// One ad: carries itself from request to display and click, reads the ad
// server's answer, fetches its images, fires its impression pixels once and
// sends the click report. The controller owns it; it points back at the
// controller and the host without owning them.
class AdwickAd : public AdwickFlexAdDelegate, public std::enable_shared_from_this<AdwickAd> {
public:
    enum State {
        Created = 0,
        LoadingBrowserIcons = 1,
        BrowserIconsReady = 2,
        RequestSent = 3,
        LoadingImages = 4,
        BuildingFlexAd = 5,
        Loaded = 6,
        Failed = 7,
        ClickSent = 8,
    };
    enum Medium { TextAd = 0, ImageBanner = 1, SearchAd = 2 };
    static constexpr int bannerFormat = 0;

    // initWithAdFormat:
    static std::shared_ptr<AdwickAd> create(int format = bannerFormat);
    // An ad that reads `response` as if the ad server had sent it and takes
    // the two images as if they had been downloaded, without any network:
    // for tests, benchmarks and previews. It reaches state 6 when the
    // response names a classic ad whose images are given; it reports nothing
    // to any delegate.
    static std::shared_ptr<AdwickAd> createLoaded(const platform::Value& response,
                                                  std::shared_ptr<platform::Image> userImage,
                                                  std::shared_ptr<platform::Image> actionImage,
                                                  std::weak_ptr<AdwickDelegate> host = {});
    ~AdwickAd() override;

    void setDelegate(std::weak_ptr<AdwickDelegate> host);
    void setAdDelegate(std::weak_ptr<AdwickAdDelegate> controller);
    std::shared_ptr<AdwickDelegate> delegate() const;
    std::shared_ptr<AdwickAdDelegate> adDelegate() const;

    // Starts the ad's life (localizer strings, browser icons, then the ad
    // request); does nothing unless the ad is newly created.
    void request();

    int state() const;
    bool readyForDisplay() const;  // states 6 and 8
    int format() const;
    int medium() const;
    const std::optional<std::string>& text() const;
    const std::optional<std::string>& action() const;
    const std::optional<std::string>& userString() const;
    const std::optional<std::string>& suggestionUrl() const;
    const std::optional<std::string>& searchPlaceholder() const;
    const std::optional<std::string>& searchHelpURL() const;
    const std::shared_ptr<platform::Image>& userImage() const;
    const std::shared_ptr<platform::Image>& actionImage() const;
    const std::shared_ptr<AdwickFlexAd>& flexAd() const;

    // Computed from the host's answers, with the documented defaults.
    platform::Color backgroundColor() const;
    platform::Color textColor() const;
    int spinnerStyle() const;  // AdwickDelegate::whiteSpinnerStyle or graySpinnerStyle

    // Fires the impression and tracking pixels, at most once per ad. The ad
    // views call it when they draw.
    void loadAccountingPixel();

    // The click report: a GET without data, a POST of the data's JSON text with it.
    void click();
    void clickWithData(const std::optional<platform::Value>& interactionData);

    std::string description() const;

    // The inspector's number for this ad (1, 2, ... in order of creation).
    uint64_t inspectorNumber() const { return inspectorNumber_; }
    // The ad views call this when they draw the ad; the first call is the
    // moment the ad was first drawn.
    void noteDrawn();

    // Why an ad or its click failed, as the inspector reports it; download
    // failures keep the download's own error.
    static constexpr std::string_view errorDomain = "AdwickAdErrorDomain";
    enum ErrorCode {
        EmptyAnswer = -1,
        AnswerNotAnObject = -2,
        NoActionOrClickAddress = -3,
        NoUsableAd = -4,
        UndecodableImage = -5,
        ClickNotSendable = -6,
        EmptyClickAnswer = -7,
    };

    // The flex builder's outcome: loaded (recorded first, since it can come
    // before the builder's create() has returned) or failed.
    void flexAdDidLoad(AdwickFlexAd&) override;
    void flexAdDidFailLoadWithError(AdwickFlexAd&, const platform::Error&) override;

    // The request side, public for the tests that pin its exact text.
    // The query parameters, in their order, as a dictionary of strings.
    platform::Value buildParams() const;
    // The location and demographic entries of the request.
    platform::Value userDemographicInfo() const;
    // "key=value" pairs joined by "&", keys and values escaped so that none
    // of "&", "=", "+", "#" or "?" survives; other than ASCII as escaped UTF-8.
    static std::string queryStringFromDictionary(const platform::Value& dictionary);

    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    bool accountingPixelLoaded() const { return accountingPixelLoaded_; }
    size_t activeDownloadCount() const { return activeDownloads_.size(); }

    // Names of the in-app browser's toolbar icons, in the order they are fetched.
    static const std::vector<std::string>& browserIcons();

private:
    AdwickAd() = default;

    using Download = std::shared_ptr<AdwickURLDownload>;

    void addDownload(const std::string& url, std::optional<std::string> identifier, std::optional<std::string> body);
    void downloadDidSucceed(AdwickURLDownload&);
    void downloadDidFail(AdwickURLDownload&);
    Download takeDownload(AdwickURLDownload&);
    void cancelActiveDownloads();

    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    void loadAdWithData(std::string body);
    void didFinishParsingAdData(const std::optional<platform::Value>& response);
    // Steps shared with createLoaded: the response's keys into the fields.
    // Returns the image URL, if the response names one.
    std::optional<std::string> readResponse(const platform::Value& response);
    bool isUsableClassicAd(const std::optional<std::string>& imageURL) const;
    void requestDidSucceed();
    void requestDidFail(const platform::Error& why);
    void requestDidFail(ErrorCode code, const char* message);
    void setState(State state);
    // The inspector's events; called only while it listens.
    void reportState(int from, int to) const;
    void reportResponse(const std::optional<platform::Value>& parsed);

    void performClickWithData(const std::string& body);
    void clickDidSucceedWithResponse(const std::optional<platform::Value>& response);
    void clickDidFail(const platform::Error& why);
    void firePixel(const std::string& url, const char* identifier);

    std::weak_ptr<AdwickDelegate> delegate_;
    std::weak_ptr<AdwickAdDelegate> adDelegate_;
    int state_ = Created;
    // The only references to the ad's own downloads in flight.
    std::set<Download> activeDownloads_;
    // Set while a download is being started: a callback that arrives inside
    // the start (an address that cannot be loaded fails at once) is posted
    // instead, so nobody hears of a result before the call that caused it returns.
    int startingDownloads_ = 0;
    int format_ = bannerFormat;
    int medium_ = TextAd;
    std::optional<std::string> text_;
    std::optional<std::string> action_;
    std::optional<std::string> actionImageName_;
    std::optional<std::string> jsonpUrl_;
    std::optional<std::string> suggestionUrl_;
    std::optional<std::string> searchPlaceholder_;
    std::optional<std::string> searchHelpURL_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
    std::optional<std::string> userString_;
    std::shared_ptr<platform::Image> userImage_;
    std::shared_ptr<platform::Image> actionImage_;
    // Live objects of this class, for diagnostics.
    static platform::LiveObjectCounter liveCounter;
    platform::LiveObjectCounter::Instance liveInstance_ {liveCounter};
    std::shared_ptr<AdwickFlexAd> flexAd_;
    uint64_t inspectorNumber_ = 0;
    bool drawn_ = false;
    // When the ad request and the click report went out, while the inspector listens.
    double inspectorRequestTime_ = 0;
    double inspectorClickTime_ = 0;
    // The answer as received, kept from its arrival to its parse while the inspector listens.
    std::unique_ptr<std::vector<std::pair<std::string, platform::Value>>> inspectorResponse_;
};
