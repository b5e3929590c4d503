/*
 * Drives one ad from creation to display and click as a state machine over `state_`. request()
 * fetches localizer strings and any browser icons not yet cached, then sends the query built from
 * the host's answers. The parsed answer becomes either a flex ad or a classic ad whose two images
 * are downloaded. Each download reports through downloadDidSucceed/downloadDidFail, which dispatch
 * on the current state, so every step must set the state before starting its downloads.
 * `activeDownloads_` holds the only references to in-flight downloads, and `startingDownloads_`
 * defers results that arrive while a download is still starting. Clicks and pixels then follow the
 * same download path.
 */
#include "ads/core/AdwickAd.h"

#include "ads/core/AdwickAppData.h"
#include "ads/core/AdwickInspector.h"
#include "ads/core/AdwickLocationManager.h"
#include "ads/core/AdwickURLDownload.h"
#include "ads/flex/AdwickFlexAd.h"
#include "ads/services/AdwickImageCache.h"
#include "ads/services/AdwickLocalizer.h"
#include "ads/services/AdwickNetworkHosts.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializationException.h"
#include "json/JSONSerializer.h"
#include "platform/core/NumberText.h"
#include "platform/core/BackgroundTask.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/core/UTF8.h"

#include <cstdio>
#include <ctime>

using namespace platform;

namespace {

// Sent as the "v" parameter of every ad request.
constexpr const char* kRequestVersion = "06559962-nGXP-1725xr755rbxyg24";
// When a class of this name is registered, the request carries pub_data[ar]=1.
constexpr const char* kMediationClassName = "MediationBannerView";

// "yyyyMMdd" in the local time zone, as a date formatter with only that format writes it.
std::string calendarDay(const Date& date)
{
    // The cast truncates toward zero, so a negative fraction such as -0.5 first becomes 0.
    std::time_t seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    // With -0.5 the seconds drop to -1, the last second before 1970, instead of landing on the
    // first second of 1970.
    if (date.timeIntervalSince1970() < 0 && static_cast<double>(seconds) != date.timeIntervalSince1970())
        --seconds;  // floor, so an instant before 1970 keeps its own day
    std::tm parts {};
    // If the instant cannot be broken into local time, the day is the empty string.
    if (!::localtime_r(&seconds, &parts))
        return {};
    char text[32];
    // For example, 5 March 2001 is written as "20010305".
    std::snprintf(text, sizeof text, "%04d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// A response value that should be text: anything else counts as absent.
std::optional<std::string> stringFor(const Value& response, std::string_view key)
{
    // A missing key and a value of another type, such as a number, both give nullopt.
    const Value* value = response.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->string();
}

// Absent text is shown as "(null)" in description(), as opposed to empty quotes for empty text.
std::string describe(const std::optional<std::string>& text) { return text ? *text : std::string("(null)"); }

// Gives "(null)" for no image, else the address, pixel size and scale, such as "<Image 0x…:
// 640x100@2x>".
std::string describe(const std::shared_ptr<Image>& image)
{
    if (!image)
        return "(null)";
    char text[96];
    std::snprintf(text, sizeof text, "<Image %p: %dx%d@%gx>", static_cast<const void*>(image.get()), image->pixelWidth(),
                  image->pixelHeight(), static_cast<double>(image->scale()));
    return text;
}

// Callers treat a null result as bytes that do not decode to an image.
std::shared_ptr<Image> decodeImage(const std::string& bytes)
{
    return Image::fromData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

using Fields = std::vector<std::pair<std::string, Value>>;

// What the inspector tells of an answer: its status, size, time since `since` and text as received.
Fields answerFields(const AdwickURLDownload& download, double since)
{
    const std::string& body = download.data();
    // "bodyTruncated" is true only when the body is longer than the inspector keeps; "seconds" is
    // measured from the request or click time passed in.
    return {{"status", Value(download.statusCode())},
            {"bytes", Value(static_cast<long>(body.size()))},
            {"seconds", Value(Clock::shared().now() - since)},
            {"body", Value(AdwickInspectorEvent::safeText(body))},
            {"bodyTruncated", Value(body.size() > AdwickInspectorEvent::maximumTextSize)}};
}

// Errors in the ad's own domain, with one of the ErrorCode values and a readable message.
Error adError(AdwickAd::ErrorCode code, const char* message) { return Error(std::string(AdwickAd::errorDomain), code, std::string(message)); }

}  // namespace

// Every ad counts itself here through its liveInstance_ member while it exists.
platform::LiveObjectCounter AdwickAd::liveCounter("ads");

std::shared_ptr<AdwickAd> AdwickAd::create(int format)
{
    // Plain new, because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<AdwickAd> ad(new AdwickAd);
    ad->format_ = format;
    // Numbers are handed out at creation, so even ads that never request are numbered.
    ad->inspectorNumber_ = AdwickInspector::nextAdNumber();
    return ad;
}

std::shared_ptr<AdwickAd> AdwickAd::createLoaded(const Value& response, std::shared_ptr<Image> userImage,
                                                 std::shared_ptr<Image> actionImage, std::weak_ptr<AdwickDelegate> host)
{
    // State is assigned directly below rather than through setState, so neither the inspector nor
    // any delegate hears of this ad's state.
    auto ad = create(bannerFormat);
    ad->delegate_ = std::move(host);
    (void)ad->readResponse(response);
    ad->userImage_ = std::move(userImage);
    ad->actionImage_ = std::move(actionImage);
    // The cache is consulted only for the icon name the response gave, or the action when it names
    // none.
    if (!ad->actionImage_ && ad->actionImageName_)
        ad->actionImage_ = AdwickImageCache::sharedCache().fetchImageNamed(*ad->actionImageName_);
    // The given image stands for the image address a downloaded ad needs.
    const Value* markup = response.find("markup");
    // Loaded needs an action, a jsonp_url, no flex markup, both images and an action image name; a
    // text ad also needs text.
    bool loaded = ad->action_ && ad->jsonpUrl_ && !(markup && markup->isDictionary()) && ad->userImage_
        && ad->actionImage_ && ad->isUsableClassicAd(std::string());
    ad->state_ = loaded ? Loaded : Failed;
    return ad;
}

// Cancelling stops outstanding downloads from reporting to an ad that no longer exists.
AdwickAd::~AdwickAd() { cancelActiveDownloads(); }

void AdwickAd::setDelegate(std::weak_ptr<AdwickDelegate> host) { delegate_ = std::move(host); }
void AdwickAd::setAdDelegate(std::weak_ptr<AdwickAdDelegate> controller) { adDelegate_ = std::move(controller); }
std::shared_ptr<AdwickDelegate> AdwickAd::delegate() const { return delegate_.lock(); }
std::shared_ptr<AdwickAdDelegate> AdwickAd::adDelegate() const { return adDelegate_.lock(); }

int AdwickAd::state() const { return state_; }
// ClickSent counts as displayable, because the ad stays on screen while its click report is in
// flight.
bool AdwickAd::readyForDisplay() const { return state_ == Loaded || state_ == ClickSent; }
int AdwickAd::format() const { return format_; }
int AdwickAd::medium() const { return medium_; }
const std::optional<std::string>& AdwickAd::text() const { return text_; }
const std::optional<std::string>& AdwickAd::action() const { return action_; }
const std::optional<std::string>& AdwickAd::userString() const { return userString_; }
const std::optional<std::string>& AdwickAd::suggestionUrl() const { return suggestionUrl_; }
const std::optional<std::string>& AdwickAd::searchPlaceholder() const { return searchPlaceholder_; }
const std::optional<std::string>& AdwickAd::searchHelpURL() const { return searchHelpURL_; }
const std::shared_ptr<Image>& AdwickAd::userImage() const { return userImage_; }
const std::shared_ptr<Image>& AdwickAd::actionImage() const { return actionImage_; }
const std::shared_ptr<AdwickFlexAd>& AdwickAd::flexAd() const { return flexAd_; }

const std::vector<std::string>& AdwickAd::browserIcons()
{
    // Allocated once and never freed, so the returned reference stays valid for the whole program.
    static const auto* icons = new std::vector<std::string> {"back", "back_disable", "forward", "forward_disable"};
    return *icons;
}

void AdwickAd::setState(State state)
{
    // Only real changes are reported, and only while the inspector listens, but the new state is
    // stored in every case.
    if (AdwickInspector::isListening() && state != state_)
        reportState(state_, state);
    state_ = state;
}

void AdwickAd::reportState(int from, int to) const
{
    AdwickInspector::shared().record(AdwickInspectorEvent::Kind::State, inspectorNumber_,
                                     {{"from", Value(from)}, {"state", Value(to)}, {"name", Value(AdwickInspector::stateName(to))}});
}

void AdwickAd::noteDrawn()
{
    // Only the first call records the Drawn event.
    if (drawn_)
        return;
    drawn_ = true;
    if (AdwickInspector::isListening())
        AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Drawn, inspectorNumber_, {{"state", Value(state_)}});
}

// MARK: Colours

Color AdwickAd::backgroundColor() const
{
    auto host = delegate();
    // The host's answer wins when it gives one; without a host or an answer the default colour is
    // used.
    return host ? AdwickDelegate::answerOr(host->adBackgroundColor(), AdwickDelegate::defaultAdBackgroundColor())
                : AdwickDelegate::defaultAdBackgroundColor();
}

Color AdwickAd::textColor() const
{
    auto host = delegate();
    return host ? AdwickDelegate::answerOr(host->primaryTextColor(), AdwickDelegate::defaultPrimaryTextColor())
                : AdwickDelegate::defaultPrimaryTextColor();
}

int AdwickAd::spinnerStyle() const
{
    auto host = delegate();
    // Gray only when a host exists and answers true; no host or no answer gives the white style.
    bool gray = host && AdwickDelegate::answerOr(host->useGraySpinner(), false);
    return gray ? AdwickDelegate::graySpinnerStyle : AdwickDelegate::whiteSpinnerStyle;
}

// MARK: Downloads

void AdwickAd::addDownload(const std::string& url, std::optional<std::string> identifier, std::optional<std::string> body)
{
    auto download = AdwickURLDownload::create();
    std::weak_ptr<AdwickAd> weak = weak_from_this();
    // A result that arrives while the download is still being started is
    // handed over on the next turn.
    auto deliver = [weak](AdwickURLDownload& d, void (AdwickAd::*handler)(AdwickURLDownload&)) {
        // The ad may be gone by the time a download reports; its result is then dropped.
        auto self = weak.lock();
        if (!self)
            return;
        // Outside any start, the handler runs at once on the calling turn.
        if (self->startingDownloads_ == 0) {
            (self.get()->*handler)(d);
            return;
        }
        // The posted task holds the download itself, so it survives even if cancelActiveDownloads
        // empties the set before the task runs.
        RunLoop::main().post([weak, held = d.shared_from_this(), handler] {
            if (auto later = weak.lock())
                (later.get()->*handler)(*held);
        });
    };
    download->setDelegate(weak);
    download->setSuccessSelector([deliver](AdwickURLDownload& d) { deliver(d, &AdwickAd::downloadDidSucceed); });
    download->setFailureSelector([deliver](AdwickURLDownload& d) { deliver(d, &AdwickAd::downloadDidFail); });
    download->setIdentifier(std::move(identifier));
    // Inserted before loading starts, so a result delivered during the start finds the download in
    // the set.
    activeDownloads_.insert(download);
    ++startingDownloads_;
    download->loadContentsOfURLAtString(url, std::move(body));
    // Paired with the increment above; while the count is above zero, every result is posted to
    // the next turn instead of being handled.
    --startingDownloads_;
}

AdwickAd::Download AdwickAd::takeDownload(AdwickURLDownload& download)
{
    // The set may hold the last reference, so one is taken before erasing to keep the download
    // alive for the caller.
    auto held = download.shared_from_this();
    activeDownloads_.erase(held);
    return held;
}

void AdwickAd::cancelActiveDownloads()
{
    // Moving out first means a download whose cancel reaches back into this ad finds the set
    // already empty.
    auto downloads = std::move(activeDownloads_);
    // A moved-from set has no guaranteed contents, so it is cleared explicitly.
    activeDownloads_.clear();
    for (const auto& download : downloads)
        download->cancel();
}

void AdwickAd::downloadDidSucceed(AdwickURLDownload& finished)
{
    auto download = takeDownload(finished);
    switch (state_) {
    case LoadingBrowserIcons: {
        auto image = decodeImage(download->data());
        // An icon needs its name as identifier, because the name is its key in the image cache.
        if (!image || !download->identifier()) {
            download->cancel();
            requestDidFail(UndecodableImage, "a browser icon could not be decoded");
            return;
        }
        AdwickImageCache::sharedCache().storeImage(*image, *download->identifier());
        download->cancel();
        // The last icon to arrive moves the ad on; earlier ones only fill the cache.
        if (activeDownloads_.empty())
            browserIconsDidFinishLoading();
        return;
    }
    case RequestSent: {
        if (AdwickInspector::isListening())
            inspectorResponse_ = std::make_unique<Fields>(answerFields(*download, inspectorRequestTime_));
        // The body is copied out before the download is cancelled and dropped.
        std::string body = download->data();
        download->cancel();
        loadAdWithData(std::move(body));
        return;
    }
    case LoadingImages: {
        auto image = decodeImage(download->data());
        const auto& identifier = download->identifier();
        // The identifier decides which image slot the result fills; an identifier of neither kind
        // fills no slot.
        if (identifier == "userImage") {
            userImage_ = image;
        } else if (identifier == "actionIcon") {
            actionImage_ = image;
            // The icon is cached under the action image name, the same key fetchImageNamed uses in
            // later ads.
            if (image && actionImageName_)
                AdwickImageCache::sharedCache().storeImage(*image, *actionImageName_);
        }
        download->cancel();
        // Failure is decided after the slot is assigned, so a failed image leaves its slot null.
        if (!image) {
            requestDidFail(UndecodableImage, identifier == "actionIcon" ? "the action icon could not be decoded"
                                                                         : "the ad's image could not be decoded");
            return;
        }
        // Success waits until both the ad image and the action icon have arrived.
        if (activeDownloads_.empty())
            requestDidSucceed();
        return;
    }
    case ClickSent: {
        if (AdwickInspector::isListening())
            AdwickInspector::shared().record(AdwickInspectorEvent::Kind::ClickResponse, inspectorNumber_,
                                             answerFields(*download, inspectorClickTime_));
        std::string body = download->data();
        download->cancel();
        performClickWithData(body);
        return;
    }
    // A result that arrives in any other state, such as Loaded or Failed, is discarded.
    default:
        download->cancel();
        return;
    }
}

void AdwickAd::downloadDidFail(AdwickURLDownload& failed)
{
    auto download = takeDownload(failed);
    // A failure without its own error is reported as a ConnectionFailed in the download's domain.
    Error why = download->error().value_or(Error(std::string(AdwickURLDownload::errorDomain), AdwickURLDownload::ConnectionFailed));
    download->cancel();
    switch (state_) {
    // Any failure before the ad is loaded fails the whole request.
    case LoadingBrowserIcons:
    case RequestSent:
    case LoadingImages:
        requestDidFail(why);
        return;
    // A failed click report returns the ad to Loaded through clickDidFail.
    case ClickSent:
        clickDidFail(why);
        return;
    // Failures in other states are ignored.
    default:
        return;
    }
}

// MARK: Request

void AdwickAd::request()
{
    // Only a newly created ad requests; a second call, or one after failure, does nothing.
    if (state_ != Created)
        return;
    {
        // The scope labels any downloads the localizer starts as "strings" for the inspector and
        // ends before the icons begin.
        AdwickInspector::DownloadScope scope(inspectorNumber_, "strings");
        AdwickLocalizer::sharedLocalizer().downloadResourcesIfNecessary();
    }
    loadBrowserIcons();
}

void AdwickAd::loadBrowserIcons()
{
    setState(LoadingBrowserIcons);
    auto& cache = AdwickImageCache::sharedCache();
    bool started = false;
    for (const auto& name : browserIcons()) {
        // Only uncached icons are fetched; with "back" and "forward" cached, two downloads start,
        // and the second to succeed moves on.
        if (cache.imageIsInCache(name))
            continue;
        AdwickInspector::DownloadScope scope(inspectorNumber_, "icon");
        addDownload(AdwickNetworkHosts::staticContentURL("/static/iphone/browser/" + name + ".png"), name, std::nullopt);
        started = true;
    }
    // With all four icons cached, the request goes out synchronously inside request().
    if (!started)
        browserIconsDidFinishLoading();
}

void AdwickAd::browserIconsDidFinishLoading()
{
    setState(BrowserIconsReady);
    requestAdFromServer();
}

Value AdwickAd::userDemographicInfo() const
{
    std::vector<std::pair<std::string, Value>> entries;
    auto host = delegate();
    if (!host)
        return Value::dictionary(std::move(entries));

    if (AdwickDelegate::answerOr(host->mayAskForLocation(), false)) {
        // An answer of "no location" from the host adds no coordinate and skips the location
        // manager as well.
        if (auto location = host->location()) {
            if (*location)
                entries.emplace_back("d[coord]", AdwickLocationManager::stringForLocation(**location));
        } else {
            // Only when the host gives no answer at all is the shared location manager asked.
            auto& manager = AdwickLocationManager::sharedManager();
            if (manager.locationServicesEnabled()) {
                manager.updateIfAppropriate();
                const auto& coordinate = manager.locationString();
                const auto& updated = manager.lastUpdated();
                // The coordinate is sent only together with its time, written in seconds with six
                // decimals, such as 12.5 becoming "12.500000".
                if (coordinate && updated) {
                    entries.emplace_back("d[coord]", *coordinate);
                    entries.emplace_back("d[coord_timestamp]", NumberText::fixed(updated->timeIntervalSince1970(), 6));
                }
            }
        }
    }
    // Each entry is added only when the host answers with a value.
    if (auto answer = host->postalCode(); answer && *answer)
        entries.emplace_back("d[pc]", **answer);
    if (auto answer = host->areaCode(); answer && *answer)
        entries.emplace_back("d[ac]", **answer);
    if (auto answer = host->gender(); answer && *answer)
        entries.emplace_back("d[gender]", **answer);
    if (auto answer = host->dateOfBirth(); answer && *answer)
        entries.emplace_back("d[dob]", calendarDay(**answer));
    return Value::dictionary(std::move(entries));
}

Value AdwickAd::buildParams() const
{
    std::vector<std::pair<std::string, Value>> entries;
    // A capacity hint only; the dictionary may hold fewer or more entries.
    entries.reserve(22);
    auto host = delegate();
    // Without a host, the query is empty.
    if (!host)
        return Value::dictionary(std::move(entries));
    // Entries are appended in a fixed order, and that order is the order of the query string.
    entries.emplace_back("s", host->publisherId());
    entries.emplace_back("f", "jsonp");
    entries.emplace_back("v", kRequestVersion);
    entries.emplace_back("ex", "1");
    entries.emplace_back("client_sdk", "1");
    // Any format other than bannerFormat asks for a full-screen ad.
    entries.emplace_back("ad_type", format_ == bannerFormat ? "bar" : "full_screen");
    if (ClassRegistry::shared().isRegistered(kMediationClassName))
        entries.emplace_back("pub_data[ar]", "1");
    // The device identifier is left out when it is empty.
    if (const auto& isu = Device::current().uniqueIdentifier; !isu.empty())
        entries.emplace_back("isu", isu);
    const auto& app = AdwickAppData::sharedAppData();
    if (app.bundleDisplayName())
        entries.emplace_back("pub_data[display_name]", *app.bundleDisplayName());
    if (app.bundleName())
        entries.emplace_back("pub_data[name]", *app.bundleName());
    if (app.bundleIdentifier())
        entries.emplace_back("pub_data[identifier]", *app.bundleIdentifier());
    if (AdwickDelegate::answerOr(host->useTestAd(), false)) {
        entries.emplace_back("m", "test");
        // A test action is sent only in test mode.
        if (auto action = host->testAdAction(); action && *action)
            entries.emplace_back("test_action", **action);
    }
    Value demographics = userDemographicInfo();
    // Demographic entries follow the application data, in the order userDemographicInfo built
    // them.
    for (const auto& entry : demographics.entries())
        entries.emplace_back(entry.key.string(), entry.value);
    const std::string& language = AdwickLocalizer::sharedLocalizer().preferredLanguage();
    if (!language.empty())
        entries.emplace_back("l", language);
    if (auto answer = host->searchString(); answer && *answer)
        entries.emplace_back("search", **answer);
    if (auto answer = host->keywords(); answer && *answer)
        entries.emplace_back("k", **answer);
    return Value::dictionary(std::move(entries));
}

std::string AdwickAd::queryStringFromDictionary(const Value& dictionary)
{
    std::string query;
    // With "k" mapped to "a&b", the result is "k=a%26b"; an empty dictionary gives "".
    for (const auto& entry : dictionary.entries()) {
        if (!query.empty())
            query += '&';
        // Escaped bytes must still be UTF-8 text once the server decodes them.
        std::string value = entry.value.isString() ? entry.value.string() : entry.value.description();
        query += URL::percentEscape(UTF8::sanitized(entry.key.asString()), URL::allowedInQueryComponent());
        query += '=';
        query += URL::percentEscape(UTF8::sanitized(value), URL::allowedInQueryComponent());
    }
    return query;
}

void AdwickAd::requestAdFromServer()
{
    // Only runs straight after the browser icons are ready.
    if (state_ != BrowserIconsReady)
        return;
    std::string query;
    Value params = Value::dictionary({});
    // Both the parameters and the query are replaced together, so the inspector sees the same
    // empty parameters the server gets.
    try {
        params = buildParams();
        query = queryStringFromDictionary(params);
    } catch (...) {
        // A host that cannot answer leaves the query empty; the server then has no ad.
        query.clear();
        params = Value::dictionary({});
    }
    std::string endpoint = AdwickNetworkHosts::adServerEndpoint;
    if (auto host = delegate()) {
        // The host may send requests to another endpoint.
        if (auto answer = host->adserverEndpoint(); answer && *answer)
            endpoint = **answer;
    }
    // Set before the download starts, because downloadDidSucceed dispatches on RequestSent.
    setState(RequestSent);
    // Even an empty query keeps the "?", giving "endpoint?".
    std::string url = endpoint + "?" + query;
    if (AdwickInspector::isListening()) {
        inspectorRequestTime_ = Clock::shared().now();
        AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Request, inspectorNumber_,
                                         {{"url", Value(url)}, {"endpoint", Value(endpoint)}, {"params", params}});
    }
    // The request has no identifier and no body, so it is sent as a GET.
    addDownload(url, std::nullopt, std::nullopt);
}

// MARK: Response

void AdwickAd::loadAdWithData(std::string body)
{
    if (body.empty()) {
        // The answer is reported as unparsed before the failure is recorded.
        reportResponse(std::nullopt);
        requestDidFail(EmptyAnswer, "the ad server's answer is empty");
        return;
    }
    std::weak_ptr<AdwickAd> weak = weak_from_this();
    // Parsing runs off the main turn; the result comes back through a weak reference, so a
    // destroyed ad drops it.
    BackgroundTask::run(
        [body = std::move(body)]() -> std::optional<Value> {
            return JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(body));
        },
        [weak](std::optional<Value> response) {
            if (auto self = weak.lock())
                self->didFinishParsingAdData(response);
        });
}

std::optional<std::string> AdwickAd::readResponse(const Value& d)
{
    // Every field is reassigned, so a key missing from this answer clears any earlier value.
    text_ = stringFor(d, "text");
    action_ = stringFor(d, "6");
    actionImageName_ = stringFor(d, "18");
    // Without key "18", the action itself names the action icon.
    if (!actionImageName_)
        actionImageName_ = action_;
    userString_ = stringFor(d, "8");
    jsonpUrl_ = stringFor(d, "jsonp_url");
    suggestionUrl_ = stringFor(d, "suggestion_url");
    searchPlaceholder_ = stringFor(d, "21");
    searchHelpURL_ = stringFor(d, "22");

    std::optional<std::string> imageURL;
    // A "banner" address is taken as given; only "204" paths are checked for their host.
    if (auto banner = stringFor(d, "banner")) {
        imageURL = std::move(banner);
        medium_ = ImageBanner;
    } else if (auto path = stringFor(d, "204")) {
        // Only a path on the static-content host: text that would move the
        // address to another host ("@elsewhere", "//elsewhere") names no image.
        std::string formed = AdwickNetworkHosts::staticContentURL(*path);
        auto parsed = URL::parse(formed);
        auto base = URL::parse(AdwickNetworkHosts::staticContentBase);
        // For example, "/img/x.png" keeps the static host and is accepted, while a path that
        // changes the authority gives no image address.
        if (parsed && base && parsed->authority() == base->authority())
            imageURL = std::move(formed);
        // The ad is a text ad even when the path was rejected, and then has no image address.
        medium_ = TextAd;
    }
    // Key "20", with any value, makes the ad a search ad, overriding the two cases above.
    if (d.find("20"))
        medium_ = SearchAd;
    // Pixel addresses are read only for image banners, and empty addresses are ignored.
    if (medium_ == ImageBanner) {
        if (auto url = stringFor(d, "cpm_url"); url && !url->empty())
            accountingPixelUrl_ = std::move(url);
        if (auto url = stringFor(d, "tracking_pixel"); url && !url->empty())
            trackingPixelUrl_ = std::move(url);
    }
    return imageURL;
}

bool AdwickAd::isUsableClassicAd(const std::optional<std::string>& imageURL) const
{
    // Text is required only for a text ad; every classic ad needs an action icon name and an image
    // address.
    return actionImageName_ && imageURL && !(!text_ && medium_ == TextAd);
}

void AdwickAd::didFinishParsingAdData(const std::optional<Value>& response)
{
    // A parse that finishes after the request failed or moved on is ignored.
    if (state_ != RequestSent)
        return;
    bool isObject = response && response->isDictionary();
    Value d = isObject ? *response : Value::dictionary({});
    // A non-object answer is still read, as an empty dictionary, so that stale fields are cleared
    // before the failure.
    auto imageURL = readResponse(d);
    // reportResponse runs after readResponse because it reads the medium that readResponse set.
    reportResponse(response);
    if (!isObject) {
        requestDidFail(AnswerNotAnObject, "the ad server's answer is not a JSON object");
        return;
    }
    if (!action_ || !jsonpUrl_) {
        requestDidFail(NoActionOrClickAddress, "the answer has no action (\"6\") or no jsonp_url");
        return;
    }
    // Markup that is a dictionary makes a flex ad; the checks on the classic image address are
    // skipped.
    if (const Value* markup = d.find("markup"); markup && markup->isDictionary()) {
        setState(BuildingFlexAd);
        auto controller = adDelegate();
        // Without a controller the flex ad is laid out at zero size.
        Size size = controller ? controller->adSize() : Size();
        AdwickInspector::DownloadScope scope(inspectorNumber_, "asset");
        auto flexAd = AdwickFlexAd::create(*markup, weak_from_this(), delegate_, Rect(Point(0, 0), size));
        // flexAdDidLoad may already have stored the ad during create(); that stored ad is kept.
        if (!flexAd_)
            flexAd_ = std::move(flexAd);
        return;
    }
    if (!isUsableClassicAd(imageURL)) {
        requestDidFail(NoUsableAd, "the answer names no usable image, text or action icon");
        return;
    }
    setState(LoadingImages);
    AdwickInspector::DownloadScope scope(inspectorNumber_, "image");
    // Both downloads are started before either can report.
    ++startingDownloads_;
    addDownload(*imageURL, "userImage", std::nullopt);
    // A stale icon, or a fresh file that no longer decodes, is fetched again.
    auto& cache = AdwickImageCache::sharedCache();
    // A cached icon is used only if fetching it gives an image; otherwise it is downloaded again.
    if (auto cached = cache.imageIsInCache(*actionImageName_) ? cache.fetchImageNamed(*actionImageName_) : nullptr) {
        actionImage_ = std::move(cached);
    } else {
        // The name is escaped so that it forms a single path component.
        std::string name = URL::percentEscape(UTF8::sanitized(*actionImageName_), URL::allowedInQueryComponent());
        addDownload(AdwickNetworkHosts::staticContentURL("/static/iphone/img/" + name + ".png"), "actionIcon", std::nullopt);
    }
    --startingDownloads_;
}

void AdwickAd::reportResponse(const std::optional<Value>& parsed)
{
    if (!AdwickInspector::isListening())
        return;
    // The stored answer is missing when the inspector began listening after the answer arrived;
    // the event then has only the form and medium.
    Fields fields = inspectorResponse_ ? std::move(*inspectorResponse_) : Fields {};
    inspectorResponse_.reset();
    const char* form = nullptr;
    if (parsed && parsed->isDictionary()) {
        const Value* markup = parsed->find("markup");
        // A parse that failed or is not an object reports both form and medium as null.
        form = markup && markup->isDictionary() ? "flex"
            : medium_ == SearchAd                ? "search"
            : medium_ == ImageBanner             ? "image banner"
                                                 : "text";
    }
    fields.emplace_back("form", form ? Value(form) : Value());
    fields.emplace_back("medium", form ? Value(medium_) : Value());
    AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Response, inspectorNumber_, std::move(fields));
}

void AdwickAd::requestDidSucceed()
{
    setState(Loaded);
    if (auto controller = adDelegate())
        controller->adDidLoad(*this);
}

void AdwickAd::flexAdDidLoad(AdwickFlexAd& flexAd)
{
    if (!flexAd_)
        flexAd_ = flexAd.shared_from_this();
    requestDidSucceed();
}

void AdwickAd::flexAdDidFailLoadWithError(AdwickFlexAd&, const platform::Error& error) { requestDidFail(error); }

void AdwickAd::requestDidFail(ErrorCode code, const char* message) { requestDidFail(adError(code, message)); }

void AdwickAd::requestDidFail(const Error& why)
{
    // A request fails only once; later failures from remaining callbacks are dropped.
    if (state_ == Failed)
        return;
    // Cancelled first, so that no other download reports into the Failed state.
    cancelActiveDownloads();
    if (AdwickInspector::isListening())
        AdwickInspector::shared().recordFailure(inspectorNumber_, AdwickInspector::failureStage(state_), why);
    setState(Failed);
    if (auto controller = adDelegate())
        controller->adDidFailToLoad(*this);
}

// MARK: Pixels

void AdwickAd::loadAccountingPixel()
{
    if (accountingPixelLoaded_)
        return;
    // Set even when neither address exists, so later draws fire nothing.
    accountingPixelLoaded_ = true;
    if (accountingPixelUrl_)
        firePixel(*accountingPixelUrl_, "accountingPixel");
    if (trackingPixelUrl_)
        firePixel(*trackingPixelUrl_, "trackingPixel");
}

void AdwickAd::firePixel(const std::string& url, const char* identifier)
{
    if (AdwickInspector::isListening())
        AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Pixel, inspectorNumber_,
                                         {{"kind", Value(std::string_view(identifier) == "accountingPixel" ? "impression" : "tracking")},
                                          {"url", Value(url)}});
    AdwickInspector::DownloadScope scope(inspectorNumber_, "pixel");
    // This download is not added to activeDownloads_, so a request failure or the ad's destruction
    // does not cancel it.
    auto download = AdwickURLDownload::create();
    // The pixel holds the ad until it has been answered; the answer is ignored.
    auto self = shared_from_this();
    download->setDelegate(self);
    // Success and failure are handled alike, and neither changes the ad's state.
    auto done = [self](AdwickURLDownload& d) { d.cancel(); };
    download->setSuccessSelector(done);
    download->setFailureSelector(done);
    download->setIdentifier(std::string(identifier));
    download->loadContentsOfURLAtString(url);
}

// MARK: Click

void AdwickAd::click() { clickWithData(std::nullopt); }

void AdwickAd::clickWithData(const std::optional<Value>& interactionData)
{
    std::optional<std::string> body;
    bool writable = true;
    if (interactionData) {
        try {
            // Without data the body stays absent and the report is a GET.
            body = JSONSerializer::serializer().serializeDictionary(*interactionData);
        } catch (const JSONSerializationException&) {
            writable = false;
        }
    }
    // The state changes even when the report cannot be sent, so the view always sees a click in
    // progress.
    setState(ClickSent);
    if (AdwickInspector::isListening()) {
        inspectorClickTime_ = Clock::shared().now();
        AdwickInspector::shared().record(AdwickInspectorEvent::Kind::Click, inspectorNumber_,
                                         {{"url", jsonpUrl_ ? Value(*jsonpUrl_) : Value()},
                                          {"method", Value(body ? "POST" : "GET")},
                                          {"data", interactionData ? *interactionData : Value()},
                                          {"body", body ? Value(AdwickInspectorEvent::safeText(*body)) : Value()}});
    }
    if (!writable || !jsonpUrl_) {
        // Nothing can be reported; the view hears of it once its click animation has begun.
        std::weak_ptr<AdwickAd> weak = weak_from_this();
        RunLoop::main().post([weak, writable] {
            // The failure is delivered only if nothing has moved the ad out of ClickSent in the
            // meantime.
            if (auto self = weak.lock(); self && self->state_ == ClickSent)
                self->clickDidFail(adError(ClickNotSendable, writable ? "the ad has no jsonp_url to report the click to"
                                                                      : "the click data cannot be written as JSON"));
        });
        return;
    }
    // A present body makes this a POST of the JSON text.
    addDownload(*jsonpUrl_, std::nullopt, std::move(body));
}

void AdwickAd::performClickWithData(const std::string& body)
{
    if (body.empty()) {
        clickDidFail(adError(EmptyClickAnswer, "the click answer is empty"));
        return;
    }
    // Parsed on the calling turn; an answer that is not a JSON object gives nullopt and still
    // counts as a success.
    clickDidSucceedWithResponse(JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(body)));
}

void AdwickAd::clickDidSucceedWithResponse(const std::optional<Value>& response)
{
    // Success and failure both return to Loaded, so the ad stays displayable and can be clicked
    // again.
    setState(Loaded);
    if (auto controller = adDelegate())
        controller->clickDidSucceed(*this, response);
}

void AdwickAd::clickDidFail(const Error& why)
{
    if (AdwickInspector::isListening())
        AdwickInspector::shared().recordFailure(inspectorNumber_, "click", why);
    setState(Loaded);
    if (auto controller = adDelegate())
        controller->clickDidFail(*this);
}

// MARK: Description

std::string AdwickAd::description() const
{
    std::string downloads = "{(";
    bool first = true;
    // Downloads are listed in the set's order, such as "{(<a>, <b>)}", and "{()}" when there are
    // none.
    for (const auto& download : activeDownloads_) {
        downloads += first ? "" : ", ";
        downloads += download->description();
        first = false;
    }
    downloads += ")}";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // For example: "<AdwickAd 0x…: 'Buy', '(null)', (null), <Image 0x…: 40x40@2x>, {()}>".
    return std::string("<AdwickAd ") + address + ": '" + describe(text_) + "', '" + describe(action_) + "', " +
        describe(userImage_) + ", " + describe(actionImage_) + ", " + downloads + ">";
}
