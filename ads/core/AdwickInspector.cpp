/*
 * Keeps a process-wide registry of weakly held observers and delivers inspection events to them.
 * Each event carries the clock's time and fields passed through safeValue. listening_ mirrors
 * whether any observer entry remains, so callers can skip building events when no one listens.
 * DownloadScope sets the ad and purpose of the download in progress and restores the previous pair
 * when it ends, so scopes can nest.
 */
#include "ads/core/AdwickInspector.h"

#include "ads/core/AdwickInspectorObserver.h"
#include "platform/core/Clock.h"

#include <algorithm>

using namespace platform;

AdwickInspector& AdwickInspector::shared()
{
    // Leaked on purpose: a late report never meets a freed registry.
    static auto* inspector = new AdwickInspector;
    return *inspector;
}

void AdwickInspector::addObserver(const std::shared_ptr<AdwickInspectorObserver>& observer)
{
    if (!observer)
        return;
    // Removing first means adding the same observer twice leaves one entry, and the same pass
    // prunes expired entries.
    removeObserver(*observer);
    observers_.push_back(observer);
    listening_ = true;
}

void AdwickInspector::removeObserver(const AdwickInspectorObserver& observer)
{
    // Erases this observer's entry and any entry whose observer has gone.
    std::erase_if(observers_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == &observer;
    });
    listening_ = !observers_.empty();
}

void AdwickInspector::record(AdwickInspectorEvent::Kind kind, uint64_t ad, std::vector<std::pair<std::string, Value>> fields)
{
    if (!listening_)
        return;
    AdwickInspectorEvent event(kind, ad, Clock::shared().now(), AdwickInspectorEvent::safeValue(Value::dictionary(std::move(fields))));
    // An observer may add or remove observers while it hears the event.
    auto observers = observers_;
    bool gone = false;
    for (const auto& weak : observers) {
        if (auto observer = weak.lock())
            observer->inspectorDidRecordEvent(event);
        else
            gone = true;
    }
    // Expired entries seen during delivery are pruned afterwards from the live list, not from the
    // copy.
    if (gone) {
        std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
        listening_ = !observers_.empty();
    }
}

void AdwickInspector::recordFailure(uint64_t ad, std::string_view stage, const Error& error)
{
    if (!listening_)
        return;
    auto fields = errorFields(error);
    // stage goes first, followed by domain, code and message.
    fields.insert(fields.begin(), {"stage", Value(stage)});
    record(AdwickInspectorEvent::Kind::Failure, ad, std::move(fields));
}

std::vector<std::pair<std::string, Value>> AdwickInspector::errorFields(const Error& error)
{
    return {{"domain", Value(error.domain())},
            {"code", Value(error.code())},
            {"message", error.message() ? Value(*error.message()) : Value()}};
}

std::string_view AdwickInspector::stateName(int state)
{
    static constexpr std::string_view names[] = {"created",      "loadingBrowserIcons", "browserIconsReady",
                                                 "requestSent",  "loadingImages",       "buildingFlexAd",
                                                 "loaded",       "failed",              "clickSent"};
    // Indexes outside 0 to 8 give "unknown"; for example, 3 gives "requestSent".
    return state >= 0 && state < int(std::size(names)) ? names[state] : "unknown";
}

std::string_view AdwickInspector::failureStage(int state)
{
    // Indexed like stateName, so state 1 (loadingBrowserIcons) maps to "icons", and states 0, 2
    // and 3 all map to "request".
    static constexpr std::string_view stages[] = {"request", "icons", "request", "request", "images",
                                                  "flex",    "loaded", "failed", "click"};
    return state >= 0 && state < int(std::size(stages)) ? stages[state] : "unknown";
}

AdwickInspector::DownloadScope::DownloadScope(uint64_t ad, const char* purpose)
    : previousAd_(currentAd_)
    , previousPurpose_(currentPurpose_)
{
    // The previous pair is saved in the initializers before being overwritten, and the destructor
    // puts it back.
    currentAd_ = ad;
    currentPurpose_ = purpose;
}

AdwickInspector::DownloadScope::~DownloadScope()
{
    currentAd_ = previousAd_;
    currentPurpose_ = previousPurpose_;
}
