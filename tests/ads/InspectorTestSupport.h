/*
 * Test helpers for the ad inspector's event stream. InspectorEvents::listen creates a recorder and
 * registers it with the shared AdwickInspector; from then on each recorded event is appended to
 * `events`, and ofKind filters them by kind and, optionally, ad. isStreamLine checks one
 * serialized line against the stream's line format.
 */
#pragma once

#include "ads/core/AdwickInspector.h"
#include "ads/core/AdwickInspectorEvent.h"
#include "ads/core/AdwickInspectorObserver.h"
#include "json/JSONDeserializer.h"
#include "platform/core/UTF8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace adstest {

// Keeps every event of the inspector stream while it is registered.
struct InspectorEvents : AdwickInspectorObserver {
    std::vector<AdwickInspectorEvent> events;

    static std::shared_ptr<InspectorEvents> listen()
    {
        auto recorder = std::make_shared<InspectorEvents>();
        AdwickInspector::shared().addObserver(recorder);
        return recorder;
    }
    void inspectorDidRecordEvent(const AdwickInspectorEvent& event) override { events.push_back(event); }

    // An `ad` of 0 matches events of every ad. The returned pointers point into `events` and go
    // stale if more events are appended.
    std::vector<const AdwickInspectorEvent*> ofKind(AdwickInspectorEvent::Kind kind, uint64_t ad = 0) const
    {
        std::vector<const AdwickInspectorEvent*> found;
        for (const auto& event : events) {
            if (event.kind() == kind && (ad == 0 || event.ad() == ad))
                found.push_back(&event);
        }
        return found;
    }
};

// Every line a tool would read: valid UTF-8, one JSON object, no line break inside.
inline testing::AssertionResult isStreamLine(const std::string& line)
{
    if (!platform::UTF8::isValid(line))
        return testing::AssertionFailure() << "not UTF-8: " << line;
    if (line.find('\n') != std::string::npos)
        return testing::AssertionFailure() << "a line break inside: " << line;
    auto parsed = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(line));
    // A line passes only when it parses as a dictionary that has all three of the "event", "ad"
    // and "time" keys.
    if (!parsed || !parsed->find("event") || !parsed->find("ad") || !parsed->find("time"))
        return testing::AssertionFailure() << "not an event object: " << line;
    return testing::AssertionSuccess();
}

}  // namespace adstest
