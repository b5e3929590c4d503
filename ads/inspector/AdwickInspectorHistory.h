#pragma once

#include "ads/core/AdwickInspectorEvent.h"
#include "ads/core/AdwickInspectorObserver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The inspector's memory: the events of the last ads, newest last, for the
// panel. Bounded whatever the ad client does: at most `keptAds` ads of at
// most `keptEventsPerAd` events each (the stream's texts are bounded too).
class AdwickInspectorHistory final : public AdwickInspectorObserver,
                                     public std::enable_shared_from_this<AdwickInspectorHistory> {
public:
    static constexpr size_t keptAds = 20;
    static constexpr size_t keptEventsPerAd = 200;

    struct AdRecord {
        uint64_t number = 0;
        std::vector<AdwickInspectorEvent> events;

        // The first event of a kind, or null.
        const AdwickInspectorEvent* first(AdwickInspectorEvent::Kind) const;
        // "text", "image banner", "search", "flex", or "" before the answer was read.
        const std::string& form() const { return form_; }
        // The name of the last state reached ("loaded", "failed", ...).
        const std::string& stateName() const { return stateName_; }
        bool hasFailed() const { return failed_; }

        // Keeps the event and what the panel asks of every row, so that
        // redrawing the rows does not search their events again.
        void add(const AdwickInspectorEvent&);

    private:
        std::string form_;
        bool answerRead_ = false;
        std::string stateName_ = "created";
        bool failed_ = false;
    };

    // Makes a history and starts listening.
    static std::shared_ptr<AdwickInspectorHistory> create();
    ~AdwickInspectorHistory() override;

    // Oldest first.
    const std::deque<AdRecord>& ads() const { return ads_; }
    const AdRecord* adNumbered(uint64_t number) const;
    // The ad drawn last, which is the one on show.
    std::optional<uint64_t> adOnShow() const { return adOnShow_; }
    // Called after every event that changed the history.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    void inspectorDidRecordEvent(const AdwickInspectorEvent&) override;

private:
    AdwickInspectorHistory() = default;

    std::deque<AdRecord> ads_;
    std::optional<uint64_t> adOnShow_;
    std::function<void()> changeHandler_;
};
