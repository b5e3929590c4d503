#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

// One thing the ad client did, for the inspector: what kind, which ad (1, 2,
// ... in order of creation; 0 for work of no ad), when on the application's
// clock, and the kind's own fields (docs/ads.md, "The inspector stream").
class AdwickInspectorEvent {
public:
    enum class Kind { Request, Response, Download, State, Drawn, Pixel, Click, ClickResponse, Landing, Failure };

    AdwickInspectorEvent(Kind kind, uint64_t ad, double time, platform::Value fields)
        : kind_(kind), ad_(ad), time_(time), fields_(std::move(fields)) {}

    Kind kind() const { return kind_; }
    uint64_t ad() const { return ad_; }
    double time() const { return time_; }
    // A dictionary; every string in it is valid UTF-8.
    const platform::Value& fields() const { return fields_; }
    const platform::Value* field(std::string_view key) const { return fields_.find(key); }

    static std::string_view kindName(Kind);

    // {"event": name, "ad": N, "time": seconds since 1970, ...fields}.
    platform::Value dictionary() const;
    // The dictionary as one line of compact JSON, without the line feed.
    std::string jsonLine() const;

    // Text from outside made fit for the stream: at most `limit` bytes,
    // malformed UTF-8 replaced.
    static std::string safeText(std::string_view text, size_t limit = maximumTextSize);
    // The same for every string of a value (keys too, each cut at
    // maximumTextSize); numbers that JSON cannot hold become null, bytes
    // become text.
    static platform::Value safeValue(const platform::Value&);

    // Bodies and other texts from outside are cut here, so the stream stays
    // bounded whatever the ad server sends.
    static constexpr size_t maximumTextSize = 64 * 1024;

private:
    Kind kind_;
    uint64_t ad_;
    double time_;
    platform::Value fields_;
};
