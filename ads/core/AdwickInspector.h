#pragma once

#include "ads/core/AdwickInspectorEvent.h"
#include "platform/core/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AdwickInspectorObserver;

// The inspector's process-wide event stream: the ad client reports what it
// does here, and observers (the inspector panel's history, the --inspect
// file) hear it. With nobody listening the ad client builds no event at all:
// every report is behind isListening(), one load of a flag. Main thread only.
class AdwickInspector {
public:
    static AdwickInspector& shared();

    static bool isListening() { return listening_; }

    // Held weakly; an observer that is gone is dropped.
    void addObserver(const std::shared_ptr<AdwickInspectorObserver>&);
    void removeObserver(const AdwickInspectorObserver&);

    // Sends an event, stamped with the shared clock's time, to every observer.
    void record(AdwickInspectorEvent::Kind, uint64_t ad, std::vector<std::pair<std::string, platform::Value>> fields);
    void recordFailure(uint64_t ad, std::string_view stage, const platform::Error&);

    // A number for each new ad: 1, 2, ...
    static uint64_t nextAdNumber() { return ++adNumbers_; }

    // Downloads started while a scope lives belong to its ad and purpose
    // ("icon", "image", "asset", "strings", "pixel"): each reports a
    // download event when it ends. Scopes nest; the innermost counts.
    class DownloadScope {
    public:
        DownloadScope(uint64_t ad, const char* purpose);
        ~DownloadScope();
        DownloadScope(const DownloadScope&) = delete;
        DownloadScope& operator=(const DownloadScope&) = delete;

    private:
        uint64_t previousAd_;
        const char* previousPurpose_;
    };
    static uint64_t currentAd() { return currentAd_; }
    static const char* currentPurpose() { return currentPurpose_; }

    // The fields of an error: "domain", "code", "message".
    static std::vector<std::pair<std::string, platform::Value>> errorFields(const platform::Error&);
    // The names of the ad's states 0 to 8.
    static std::string_view stateName(int state);
    // The stage an ad in `state` had reached when it failed, as a failure
    // event names it ("request", "images", "flex", ...).
    static std::string_view failureStage(int state);

private:
    AdwickInspector() = default;

    std::vector<std::weak_ptr<AdwickInspectorObserver>> observers_;
    static inline bool listening_ = false;
    static inline uint64_t adNumbers_ = 0;
    static inline uint64_t currentAd_ = 0;
    static inline const char* currentPurpose_ = nullptr;
};
