/*
 * Keeps a bounded list of ads in ascending number order, with their events, fed by the shared
 * inspector as one of its observers. create registers the history and the destructor unregisters
 * it. Each event is filed under its ad's record; a new record is inserted in order, and the oldest
 * is evicted when keptAds records are held. AdRecord::add caches the form, the last state and the
 * failure flag for the panel. The change handler runs after each kept event.
 */
#include "ads/inspector/AdwickInspectorHistory.h"

#include "ads/core/AdwickInspector.h"

#include <utility>

using Kind = AdwickInspectorEvent::Kind;

std::shared_ptr<AdwickInspectorHistory> AdwickInspectorHistory::create()
{
    // The constructor is private, so every history is made here and owned by a shared_ptr before
    // it is registered.
    std::shared_ptr<AdwickInspectorHistory> history(new AdwickInspectorHistory);
    AdwickInspector::shared().addObserver(history);
    return history;
}

AdwickInspectorHistory::~AdwickInspectorHistory() { AdwickInspector::shared().removeObserver(*this); }

const AdwickInspectorEvent* AdwickInspectorHistory::AdRecord::first(Kind kind) const
{
    for (const auto& event : events) {
        if (event.kind() == kind)
            return &event;
    }
    return nullptr;
}

void AdwickInspectorHistory::AdRecord::add(const AdwickInspectorEvent& event)
{
    events.push_back(event);
    // Only the first response sets the form; later responses leave it unchanged.
    if (event.kind() == Kind::Response && !std::exchange(answerRead_, true)) {
        const platform::Value* form = event.field("form");
        form_ = form ? form->string() : std::string();
    } else if (event.kind() == Kind::State) {
        const platform::Value* name = event.field("name");
        stateName_ = name ? name->string() : std::string();
    } else if (event.kind() == Kind::Failure) {
        failed_ = true;
    }
}

const AdwickInspectorHistory::AdRecord* AdwickInspectorHistory::adNumbered(uint64_t number) const
{
    for (const auto& record : ads_) {
        if (record.number == number)
            return &record;
    }
    return nullptr;
}

void AdwickInspectorHistory::inspectorDidRecordEvent(const AdwickInspectorEvent& event)
{
    // Work of no ad (an acquisition report) has no row.
    if (event.ad() == 0)
        return;
    AdRecord* record = nullptr;
    // Searched from the newest end, where most events belong.
    for (auto it = ads_.rbegin(); it != ads_.rend() && !record; ++it) {
        if (it->number == event.ad())
            record = &*it;
    }
    if (!record) {
        // Ads are numbered in order: an event of an ad older than every kept one is dropped.
        if (!ads_.empty() && event.ad() < ads_.front().number && ads_.size() == keptAds)
            return;
        if (ads_.size() == keptAds)
            ads_.pop_front();
        AdRecord fresh;
        fresh.number = event.ad();
        auto at = ads_.end();
        // Walks back past higher numbers, so the deque stays in ascending order even when an ad's
        // first event arrives late.
        while (at != ads_.begin() && std::prev(at)->number > fresh.number)
            --at;
        record = &*ads_.insert(at, std::move(fresh));
    }
    // An ad's events beyond keptEventsPerAd are dropped without calling the change handler.
    if (record->events.size() >= keptEventsPerAd)
        return;
    record->add(event);
    if (event.kind() == Kind::Drawn)
        adOnShow_ = event.ad();
    if (changeHandler_)
        changeHandler_();
}
