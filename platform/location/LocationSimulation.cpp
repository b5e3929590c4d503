/*
 * Parses the textual location setting into a simulation and keeps the process-wide current one.
 * parse accepts "off", "denied", or fixes separated by semicolons, each made of two or three
 * comma-separated numbers, and checks the ranges of each fix. current() fills the shared slot on
 * first use from the defaults key, falling back to one built-in fix when the key is absent or
 * fails to parse. setCurrent replaces the slot under the same mutex. Replaced simulations are
 * retired, not freed, so references from current() stay valid.
 */
#include "platform/location/LocationSimulation.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

namespace platform {

namespace {

Error syntaxError(std::string_view text)
{
    return Error("LocationSimulationErrorDomain", -1,
                 "Location must be \"off\", \"denied\" or LAT,LON[,ACCURACY] fixes separated by \";\": \"" + std::string(text) + "\"");
}

// Strips only spaces and tabs at the front, but also newlines at the back, so a value ending in a
// line break still parses.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool number(std::string_view s, double& out)
{
    s = trim(s);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Rejects empty text, trailing characters and non-finite values: "12abc" stops early, and
    // "inf" parses but is not finite.
    return !s.empty() && ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(out);
}

Error rangeError(std::string_view what, std::string_view fix)
{
    return Error("LocationSimulationErrorDomain", -1, std::string(what) + ": \"" + std::string(trim(fix)) + "\"");
}

struct Current {
    std::mutex mutex;
    std::unique_ptr<LocationSimulation> simulation;
};

Current& current()
{
    static Current* c = new Current;
    return *c;
}

}  // namespace

LocationSimulation LocationSimulation::fixes(std::vector<Fix> list)
{
    LocationSimulation simulation;
    simulation.mode_ = Mode::Fixes;
    simulation.fixes_ = std::move(list);
    return simulation;
}

ErrorOr<LocationSimulation> LocationSimulation::parse(std::string_view text)
{
    text = trim(text);
    LocationSimulation simulation;
    if (text == "off") {
        simulation.mode_ = Mode::Off;
        return simulation;
    }
    if (text == "denied") {
        simulation.mode_ = Mode::Denied;
        return simulation;
    }
    const std::string_view whole = text;
    std::vector<Fix> list;
    while (!text.empty()) {
        size_t semicolon = text.find(';');
        std::string_view item = text.substr(0, semicolon);
        const std::string_view fix = item;
        // A trailing semicolon just ends the loop, but an empty item between two semicolons leaves
        // count at 0 and is a syntax error.
        text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
        // Accuracy stays at 65 when only LAT,LON are given, so "10, 20" gives the fix {10, 20,
        // 65}.
        double parts[3] = {0, 0, 65.0};
        int count = 0;
        while (!item.empty()) {
            size_t comma = item.find(',');
            // A fourth number or an empty or non-numeric part fails: "1,2,3,4" hits count == 3. A
            // trailing comma, as in "1,2,", empties item and is accepted.
            if (count == 3 || !number(item.substr(0, comma), parts[count]))
                return syntaxError(fix);
            ++count;
            item = comma == std::string_view::npos ? std::string_view() : item.substr(comma + 1);
        }
        if (count < 2)
            return syntaxError(fix);
        if (parts[0] < -90 || parts[0] > 90)
            return rangeError("the latitude must lie between -90 and 90", fix);
        if (parts[1] < -180 || parts[1] > 180)
            return rangeError("the longitude must lie between -180 and 180", fix);
        if (parts[2] < 0)
            return rangeError("the accuracy cannot be negative", fix);
        list.push_back({parts[0], parts[1], parts[2], 0});
    }
    // Text that is empty after trimming never enters the loop and is rejected as a whole.
    if (list.empty())
        return syntaxError(whole);
    return fixes(std::move(list));
}

const LocationSimulation& LocationSimulation::current()
{
    Current& c = ::platform::current();
    std::lock_guard lock(c.mutex);
    // The defaults are read only while the slot is empty, so later changes to the key are not
    // seen.
    if (!c.simulation) {
        auto configured = UserDefaults::standard().stringForKey(defaultsKey);
        if (configured) {
            auto parsed = parse(*configured);
            if (!parsed.isError())
                c.simulation = std::make_unique<LocationSimulation>(parsed.value());
            else
                Log::write(parsed.error().localizedDescription());
        }
        // This is reached both when the key is missing and after a parse error has been logged.
        if (!c.simulation)
            c.simulation = std::make_unique<LocationSimulation>(fixes({{48.858093, 2.294694, 65.0, 0}}));
    }
    return *c.simulation;
}

void LocationSimulation::setCurrent(LocationSimulation simulation)
{
    Current& c = ::platform::current();
    std::lock_guard lock(c.mutex);
    // Replaced configurations stay alive: a manager may be reading one.
    static std::vector<std::unique_ptr<LocationSimulation>>* retired = new std::vector<std::unique_ptr<LocationSimulation>>;
    if (c.simulation)
        retired->push_back(std::move(c.simulation));
    c.simulation = std::make_unique<LocationSimulation>(std::move(simulation));
}

}  // namespace platform
