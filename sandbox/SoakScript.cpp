#include "sandbox/SoakScript.h"

#include "json/JSONDeserializer.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace sandbox {

namespace {

// The refresh timer's period, and how long after it fires the script's
// clock stops for the fresh ad to arrive (real time passes meanwhile).
constexpr double refreshInterval = 60;
constexpr double arrivalPause = 0.5;
// Long enough for the flip (0.7 s).
constexpr double flipWait = 1;
// How long before the next refresh a sample is taken.
constexpr double statsLead = 5;

// Where a tap on the banner clicks: a flex ad's right edge holds its
// button when it has one and is part of its container otherwise.
constexpr const char* bannerTap = "160 456";
constexpr const char* flexTap = "298 456";
// How long the headless runner holds a tapping finger down.
constexpr double tapHold = 0.05;

// Real seconds a settle may take: loads come from the sandbox on loopback.
constexpr const char* settle = "settle 30";

}  // namespace

// Script lines and the script clock's seconds they let pass.
struct SoakScript::Steps {
    std::string text;
    double seconds = 0;

    Steps& line(std::string_view command)
    {
        text.append(command).push_back('\n');
        return *this;
    }
    Steps& wait(double duration)
    {
        seconds += duration;
        return line("wait " + platform::NumberText::fixed(duration, 3));
    }
    // A tap holds the finger down for a moment of script clock.
    Steps& tap(std::string_view where)
    {
        seconds += tapHold;
        return line(std::string("tap ") + std::string(where));
    }
};

SoakScript::SoakScript(const AdCatalog& catalog)
{
    for (const auto& ad : catalog.ads()) {
        auto answer = JSONDeserializer::deserializer().deserializeAsDictionary(ad.json);
        if (!answer)
            continue;
        // As the client reads an answer: "20" makes a search ad, whatever else it holds.
        bool search = answer->contains("20");
        if (answer->contains("banner") && !search)
            continue;
        forms_.push_back({ad.name, ad.action, answer->contains("markup"), search});
        rotation_.push_back(ad.name);
    }
}

const std::string& SoakScript::adForRefresh(int n) const
{
    return rotation_[size_t(n - 1) % rotation_.size()];
}

void SoakScript::clickAndClose(const Form& form, Steps& steps)
{
    steps.line("log \"soak: click " + form.name + "\"");
    if (form.search) {
        // The banner opens the search page; the click is a picked suggestion,
        // whose results open in the browser.
        steps.tap(bannerTap).wait(1.5).line("type \"ca\"").line(settle).wait(0.2).tap("\"camera\"");
    } else {
        steps.tap(form.flex ? flexTap : bannerTap);
    }
    // The click report, its answer, and the page, sheet or screen it opens
    // (a web page's load included) with its opening transition.
    steps.line(settle).wait(1).line(settle).wait(1.5);
    if (form.action == "canvas") {
        // The canvas page's own Close button; the page answers the tap in
        // real time.
        steps.tap("287 121").line("waitfor \"Adwick: the canvas closes\" 30");
    } else if (form.action == "call" || form.action == "contact") {
        steps.tap("\"Cancel\"");
    } else if (form.action == "url" || form.action == "app" || form.action == "store") {
        steps.tap("\"Done\"");
    } else {
        // Opened outside the application: the phone's browser screen.
        steps.tap("\"App\"");
    }
    steps.wait(1).line(settle);
}

std::string SoakScript::script(const Options& options) const
{
    Steps steps;
    steps.line("# " + std::to_string(options.refreshes) + " refreshes, a click every " + std::to_string(options.clickEvery));
    steps.line("waitfor \"Adwick: Did receive ad\" 30").line(settle).wait(flipWait).line("stats");
    if (rotation_.empty())
        return steps.line("quit").text;
    for (int n = 1; n <= options.refreshes; ++n) {
        // The refresh timer fires every full minute of script clock after the
        // first ad; the fresh ad is let arrive a moment after.
        steps.line("nextad " + adForRefresh(n)).wait(n * refreshInterval + arrivalPause - steps.seconds).line(settle).wait(flipWait);
        bool warmingUp = size_t(n) <= forms_.size();
        if (warmingUp || (options.clickEvery > 0 && n % options.clickEvery == 0))
            clickAndClose(forms_[size_t(n - 1) % forms_.size()], steps);
        // Sampled at the end of the minute, when what lingers a while after
        // a page is closed (a closed browser's web view, for 10 s) has gone.
        if (options.statsEvery > 0 && n % options.statsEvery == 0)
            steps.wait((n + 1) * refreshInterval - statsLead - steps.seconds).line("stats");
    }
    return steps.line("quit").text;
}

std::vector<SoakScript::Sample> SoakScript::samples(std::string_view log)
{
    std::vector<Sample> found;
    constexpr std::string_view marker = "stats: ";
    for (size_t at = log.find(marker); at != std::string_view::npos; at = log.find(marker, at + 1)) {
        size_t end = log.find('\n', at);
        std::string_view line = log.substr(at + marker.size(), end == std::string_view::npos ? std::string_view::npos : end - at - marker.size());
        Sample sample;
        while (!line.empty()) {
            size_t space = line.find(' ');
            std::string_view pair = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            size_t equals = pair.find('=');
            long value = 0;
            if (equals == std::string_view::npos)
                continue;
            auto [rest, error] = std::from_chars(pair.data() + equals + 1, pair.data() + pair.size(), value);
            if (error == std::errc() && rest == pair.data() + pair.size())
                sample[std::string(pair.substr(0, equals))] = value;
        }
        found.push_back(std::move(sample));
    }
    return found;
}

std::vector<std::string> SoakScript::growth(const std::vector<Sample>& samples, size_t referenceBegin, size_t referenceEnd, long rssAllowanceKB)
{
    std::vector<std::string> findings;
    if (referenceEnd >= samples.size() || referenceBegin > referenceEnd)
        return findings;
    Sample highest;
    for (size_t i = referenceBegin; i <= referenceEnd; ++i) {
        for (const auto& [name, value] : samples[i])
            highest[name] = highest.contains(name) ? std::max(highest[name], value) : value;
    }
    for (size_t i = referenceEnd + 1; i < samples.size(); ++i) {
        for (const auto& [name, value] : samples[i]) {
            // High-water marks, not levels: they only ever rise.
            if (name == "peak_rss_kb" || name == "longest_turn_ms")
                continue;
            long allowance = name == "rss_kb" || name == "heap_kb" ? rssAllowanceKB : 0;
            if (highest.contains(name) && value > highest[name] + allowance)
                findings.push_back(name + " grew from " + std::to_string(highest[name]) + " to " + std::to_string(value) + " at sample " + std::to_string(i));
        }
    }
    return findings;
}

size_t SoakScript::samplePeriod(const Options& options) const
{
    size_t clicks = options.clickEvery > 0 ? std::lcm(size_t(options.clickEvery), std::max<size_t>(rotation_.size(), 1)) : std::max<size_t>(rotation_.size(), 1);
    return options.statsEvery > 0 ? std::lcm(clicks, size_t(options.statsEvery)) : clicks;
}

}  // namespace sandbox
