/*
 * Parses fault-injection settings from URL-style query strings and keeps them in a map keyed by
 * request path, guarded by one mutex. Fault::parse walks the query pair by pair, filling a default
 * Fault, and stops at the first bad value. fromQuery falls back to a default Fault instead of
 * failing. set, clear, clearAll, forPath and description each take the same lock, so control
 * requests can change the map while other threads look up the fault for their own path.
 */
#include "sandbox/FaultSwitches.h"

#include "platform/core/NumberText.h"

#include <charconv>

namespace sandbox {

std::optional<FaultSwitches::Fault> FaultSwitches::Fault::parse(std::string_view query, std::string* error)
{
    // Writes the reason only when the caller passed somewhere to put it, and always yields
    // nullopt, so each refusal below is a single return.
    auto refuse = [&](std::string reason) -> std::optional<Fault> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    Fault fault;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        // After the last pair the rest of the query becomes empty, which ends the loop. In "a&&b"
        // the middle pair is empty and is skipped just below.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        auto equals = pair.find('=');
        std::string key(pair.substr(0, equals));
        // A key without '=' counts as "1", so a bare "truncate" turns that switch on and a bare
        // "delay" means one second.
        std::string value(equals == std::string_view::npos ? "1" : pair.substr(equals + 1));
        auto onOff = [&](bool& into) -> bool {
            if (value == "1" || value == "true")
                into = true;
            else if (value == "0" || value == "false")
                into = false;
            else
                return false;
            return true;
        };
        // The whole control query, including its path, is handed to parse, so "path" has to be
        // accepted here and ignored.
        if (key == "path") {
            continue;
        } else if (key == "delay") {
            auto seconds = platform::NumberText::parseDouble(value);
            // Written as a negated range test, so a NaN from parseDouble also fails, because every
            // comparison with NaN is false.
            if (!seconds || !(*seconds >= 0 && *seconds <= 600))
                return refuse("delay must be a number of seconds from 0 to 600, not \"" + value + "\"");
            fault.delay = *seconds;
        } else if (key == "status") {
            int status = 0;
            // The whole value must be consumed. "500x" stops at 'x' and is refused, and "+500"
            // fails because from_chars takes no plus sign.
            auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), status);
            if (failed != std::errc() || end != value.data() + value.size() || status < 100 || status > 599)
                return refuse("status must be an HTTP status from 100 to 599, not \"" + value + "\"");
            fault.status = status;
        } else if (key == "truncate" || key == "garbage" || key == "huge" || key == "reset") {
            // Binds a reference to the matching field, so one onOff call serves all four switches.
            bool& into = key == "truncate" ? fault.truncate
                : key == "garbage"         ? fault.garbage
                : key == "huge"            ? fault.huge
                                           : fault.reset;
            if (!onOff(into))
                return refuse(key + " must be 0, 1, true or false, not \"" + value + "\"");
        } else {
            // An unknown key refuses the whole query, so a misspelt switch is reported instead of
            // silently leaving its default.
            return refuse("unknown fault switch \"" + key + "\" (delay, status, truncate, garbage, huge, reset)");
        }
    }
    // A repeated key overwrites the earlier one: "delay=1&delay=2" gives a delay of 2.
    return fault;
}

// A bad query yields a Fault with no delay, no status and every switch off.
FaultSwitches::Fault FaultSwitches::Fault::fromQuery(std::string_view query) { return parse(query).value_or(Fault {}); }

std::string FaultSwitches::Fault::description() const
{
    // The delay is always written, even when it is zero. The status and the switches follow in a
    // fixed order, each switch by name only when it is on.
    std::string text = "delay=" + platform::NumberText::shortest(delay);
    if (status)
        text += " status=" + std::to_string(*status);
    if (truncate)
        text += " truncate";
    if (garbage)
        text += " garbage";
    if (huge)
        text += " huge";
    if (reset)
        text += " reset";
    return text;
}

void FaultSwitches::set(std::string path, Fault fault)
{
    std::lock_guard lock(mutex_);
    // Replaces any fault already set for exactly this path. Lookups match the whole path, never a
    // prefix.
    faults_[std::move(path)] = fault;
}

void FaultSwitches::clear(std::string_view path)
{
    std::lock_guard lock(mutex_);
    // Clearing a path that has no fault does nothing.
    if (auto it = faults_.find(path); it != faults_.end())
        faults_.erase(it);
}

void FaultSwitches::clearAll()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<FaultSwitches::Fault> FaultSwitches::forPath(std::string_view path) const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can use it after the lock is released, even if the path is
    // cleared meanwhile.
    if (auto it = faults_.find(path); it != faults_.end())
        return it->second;
    return std::nullopt;
}

std::string FaultSwitches::description() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [path, fault] : faults_)
        text += path + " " + fault.description() + "\n";
    return text;
}

}  // namespace sandbox
