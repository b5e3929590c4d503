#pragma once

class AdwickInspectorEvent;

// Hears every event of the ad client's inspector stream, on the main thread,
// in the order the events happen. Registered weakly with AdwickInspector.
class AdwickInspectorObserver {
public:
    virtual ~AdwickInspectorObserver() = default;
    virtual void inspectorDidRecordEvent(const AdwickInspectorEvent&) = 0;
};
