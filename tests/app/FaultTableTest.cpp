#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Every fault the sandbox can inject, on every address the ad client loads,
// in the real program: the client takes its failure path, asks once (no
// retry loop), the sound board still plays afterwards, and the program exits
// cleanly (in the sanitizer build, without a leak, which fails the run).
namespace {

enum class Fault { Delay, Status, Reset, Truncate, Garbage, Huge };

struct FaultCase {
    Fault fault;
    const char* name;
    const char* switches;
};

// The client waits 60 real seconds for a silent server, far too long for a
// table of runs, and its time-out ends in the same failure callback as a
// reset or a cut body (the download does not tell them apart). So the delay
// holds the answer for the whole run instead: the board must play while a
// request hangs, and the program must quit cleanly with it in flight.
const FaultCase faultCases[] = {
    {Fault::Delay, "delay", "delay=600"},
    {Fault::Status, "status500", "status=500"},
    {Fault::Reset, "reset", "reset=1"},
    {Fault::Truncate, "truncate", "truncate=1"},
    {Fault::Garbage, "garbage", "garbage=1"},
    {Fault::Huge, "huge", "huge=1"},
};

struct Outcome {
    Fault fault;
    std::string log;
    testing_support::SandboxScope& sandbox;
    const testing_support::TemporaryDirectory& directory;

    bool logged(std::string_view text) const { return log.find(text) != std::string::npos; }
    size_t linesWith(std::string_view text) const
    {
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            ++count;
        return count;
    }
    size_t requestsTo(const std::string& path) const { return sandbox.requestsTo(path).size(); }
    bool answered() const { return fault != Fault::Delay; }
};

constexpr const char* received = "Adwick: Did receive ad";
constexpr const char* failed = "Adwick: Did fail to receive ad";

// The ad never shows, and banner activity ends: two refresh intervals later
// nothing has asked for another ad.
void adFailed(const Outcome& run)
{
    EXPECT_FALSE(run.logged(received)) << run.log;
    if (run.answered()) {
        EXPECT_TRUE(run.logged(failed)) << run.log;
    }
    EXPECT_LE(run.requestsTo("/ad_source.php"), run.fault == Fault::Reset ? 2u : 1u);
}

struct Endpoint {
    const char* name = "";
    const char* path = "";  // where the fault is switched on
    const char* ad = "";    // the catalog ad served first
    // Script lines that lead to the request; then the network is awaited
    // (settle, or a short real wait while a delayed answer is held); then
    // `after` (or `afterGarbage`, when set and the answer is garbage), only
    // once the request has ended; and `close`, always.
    std::string reach {};
    std::string after {};
    std::string afterGarbage {};
    std::string close {};
    std::function<void(const Outcome&)> tookFailurePath {};
    size_t mostRequests = 1;  // more requests to `path` than this would be a retry loop
    bool posts = false;       // a POST is never sent twice, not even after a reset
    // Off where a web page has to load and fail: the web engine's loads
    // take real time, which the simulated clock cannot hurry.
    bool virtualTime = true;
    // "LC_ALL=…" and the like, for the program.
    std::string environment {};
    // Faults not run here, with the reason.
    std::vector<std::pair<Fault, const char*>> skipped {};
};

const std::string adShown = "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\n";
const std::string bannerTapped = adShown + "tap 160 456\n";
// Then, in simulated time, long enough for two refreshes of a shown ad.
const std::string failureThenTwoRefreshIntervals = "waitfor \"Adwick: Did fail to receive ad\" 30\nwait 130\n";
// A pending download of the ad's own is dropped with the ad, whichever it
// is: the held image stands for the held icons and assets.
constexpr const char* sameHeldDownloadAsTheImage = "held like the ad image's download";

const Endpoint endpoints[] = {
    {.name = "AdRequest", .path = "/ad_source.php", .ad = "01", .after = failureThenTwoRefreshIntervals, .tookFailurePath = adFailed},
    // The browser's icons come first; without them no ad is asked for.
    {.name = "BrowserIcon",
     .path = "/static/iphone/browser/back.png",
     .ad = "01",
     .after = failureThenTwoRefreshIntervals,
     .tookFailurePath =
         [](const Outcome& run) {
             adFailed(run);
             EXPECT_EQ(run.requestsTo("/ad_source.php"), 0u);
         },
     .skipped = {{Fault::Delay, sameHeldDownloadAsTheImage}}},
    // A banner's image loads the same way as a text ad's.
    {.name = "AdImage", .path = "/static/iphone/ads/globe.png", .ad = "01", .after = failureThenTwoRefreshIntervals, .tookFailurePath = adFailed},
    {.name = "ActionIcon",
     .path = "/static/iphone/img/url.png",
     .ad = "01",
     .after = failureThenTwoRefreshIntervals,
     .tookFailurePath = adFailed,
     .skipped = {{Fault::Delay, sameHeldDownloadAsTheImage}}},
    // An asset that arrives but is no image only leaves its view out.
    {.name = "FlexAsset",
     .path = "/static/iphone/flex/logo.png",
     .ad = "09",
     .after = failureThenTwoRefreshIntervals,
     .afterGarbage = adShown,
     .tookFailurePath =
         [](const Outcome& run) {
             if (run.fault == Fault::Garbage) {
                 EXPECT_TRUE(run.logged(received)) << run.log;
             } else {
                 adFailed(run);
             }
         },
     .skipped = {{Fault::Delay, sameHeldDownloadAsTheImage}}},
    // A failed click leaves the ad usable: the second tap reports again, and
    // no landing page opens. An answer that is no JSON object is a click
    // without a destination: the browser opens on no address, says it cannot
    // show it, and closes with Done.
    {.name = "ClickReport",
     .path = "/click/01-url-text",
     .ad = "01",
     .reach = bannerTapped,
     .after = "wait 2\ntap 160 456\nsettle 30\nwait 2\n",
     .afterGarbage = "wait 1\ntap \"Ok\"\nwait 1\ntap \"Done\"\nwait 1\n",
     .tookFailurePath =
         [](const Outcome& run) {
             bool tappedTwice = run.answered() && run.fault != Fault::Garbage;
             EXPECT_EQ(run.requestsTo("/click/01-url-text"), tappedTwice ? 2u : 1u) << run.log;
             auto pages = run.sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.host == "www.demo.test"; });
             EXPECT_TRUE(pages.empty()) << pages.size();
         },
     .mostRequests = 2,
     .posts = true},
    // Pixel answers are not looked at; the other pixel is asked the same way.
    {.name = "Pixel",
     .path = "/pixel/cpm/07-url-banner",
     .ad = "07",
     .reach = adShown + "screenshot banner\n",
     .tookFailurePath =
         [](const Outcome& run) {
             EXPECT_TRUE(run.logged(received)) << run.log;
             EXPECT_EQ(run.requestsTo("/pixel/track/07-url-banner"), 1u);
         }},
    // The list stays as it was; the search page still closes.
    {.name = "Suggestions",
     .path = "/suggest",
     .ad = "08",
     .reach = bannerTapped + "wait 1.5\ntype \"ca\"\n",
     .close = "wait 0.5\ntap \"Cancel\"\nwait 1\n",
     .tookFailurePath = [](const Outcome& run) { EXPECT_TRUE(run.logged("headless: tap \"Cancel\"")) << run.log; },
     .mostRequests = 2},
    // The acquisition is recorded before the call: a failure is logged once
    // and the call is offered all the same. A garbled answer is a success.
    {.name = "Acquisition",
     .path = "/acquire/03-call-text",
     .ad = "03",
     .reach = bannerTapped,
     .after = "waitfor \"phone: asks to call\" 10\ntap \"Cancel\"\nwait 0.5\n",
     .tookFailurePath =
         [](const Outcome& run) {
             size_t failures = run.linesWith("Failed to record click-to-call acquisition.");
             if (!run.answered()) {
                 EXPECT_EQ(failures, 0u);
                 EXPECT_FALSE(run.logged("phone: asks to call"));
                 return;
             }
             EXPECT_EQ(failures, run.fault == Fault::Garbage ? 0u : 1u) << run.log;
             EXPECT_TRUE(run.logged("phone: asks to call 555-0123")) << run.log;
         }},
    // The card is saved before its picture is asked for, and stays without.
    {.name = "ContactPicture",
     .path = "/static/iphone/ads/contact.png",
     .ad = "04",
     .reach = bannerTapped + "settle 30\nwait 0.5\ntap \"Add\"\n",
     .tookFailurePath =
         [](const Outcome& run) {
             EXPECT_EQ(run.linesWith("Added contact Demo Garage to the address book."), 1u) << run.log;
             EXPECT_FALSE(run.logged("is already in the address book")) << run.log;
         }},
    // A refusal is kept as an empty table; a garbled table is stored until the
    // first lookup that reads it, which reads it as empty and removes it
    // (whether a frame drawn after its arrival has looked it up yet depends on
    // the network's timing, so it is either whole or gone, never anything
    // else); a broken download keeps nothing and is asked again with the next ad. None of it stops the
    // ad. French, so that the sandbox has a table to break (it refuses English).
    {.name = "StringsTable",
     .path = "/static/iphone/i18n/20090609/fr.strings",
     .ad = "01",
     .reach = adShown,
     .tookFailurePath =
         [](const Outcome& run) {
             EXPECT_TRUE(run.logged(received)) << run.log;
             auto kept = platform::FileManager::readFile(
                 run.directory.file("container/Documents/adwick/localization_cache/20090609/fr.strings"));
             if (run.fault == Fault::Status) {
                 ASSERT_FALSE(kept.isError());
                 EXPECT_EQ(kept.value(), "");
             } else if (run.fault == Fault::Garbage) {
                 if (!kept.isError()) {
                     EXPECT_EQ(kept.value().size(), 2048u);
                 }
             } else {
                 EXPECT_TRUE(kept.isError()) << kept.value().size();
             }
         },
     .environment = "LC_ALL=fr_FR.UTF-8"},
    // The canvas closes by itself when its page fails or is not the canvas
    // page, and the board is back.
    {.name = "CanvasPage",
     .path = "/static/iphone/canvas.html",
     .ad = "02",
     .reach = bannerTapped,
     .after = "wait 5\n",
     .tookFailurePath = [](const Outcome& run) { EXPECT_EQ(run.requestsTo("/click/02-canvas-text"), 1u) << run.log; },
     .virtualTime = false,
     .skipped = {{Fault::Delay, "the canvas waits 600 s for its page (a tap beside it closes it: AdwickCanvasControllerTest)"},
                 {Fault::Huge, "the engine's process takes tens of seconds to reach its memory limit (HostilePageTableTest.EndlessBody)"}}},
};

std::string scriptFor(const Endpoint& endpoint, Fault fault)
{
    std::string script = endpoint.reach;
    if (fault == Fault::Delay) {
        script += "wait 1.5\n";
    } else {
        script += "settle 30\n";
        script += fault == Fault::Garbage && !endpoint.afterGarbage.empty() ? endpoint.afterGarbage : endpoint.after;
    }
    script += endpoint.close;
    script += "wait 0.5\ntap \"Fat\"\nwait 1\nquit\n";
    return script;
}

using Case = std::tuple<size_t, size_t>;

class FaultTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(FaultTableTest, TheClientFailsOnceAndTheBoardStillPlays)
{
    const Endpoint& endpoint = endpoints[std::get<0>(GetParam())];
    const FaultCase& fault = faultCases[std::get<1>(GetParam())];
    for (const auto& [skipped, reason] : endpoint.skipped) {
        if (skipped == fault.fault)
            GTEST_SKIP() << reason;
    }
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext(endpoint.ad));
    sandbox.server().faults().set(endpoint.path, sandbox::FaultSwitches::Fault::fromQuery(fault.switches));
    testing_support::TemporaryDirectory directory;

    bool virtualTime = endpoint.virtualTime && fault.fault != Fault::Delay;
    std::string audio = directory.file("audio.wav");
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, scriptFor(endpoint, fault.fault), &status,
        std::string(virtualTime ? "--virtual-time " : "") + "--audio 'disk:" + audio + "'", endpoint.environment);
    auto printed = platform::FileManager::readFile(directory.file("stdout.txt"));
    ASSERT_EQ(status, 0) << log << (printed.isError() ? "" : printed.value());

    size_t asked = sandbox.requestsTo(endpoint.path).size();
    EXPECT_GE(asked, 1u) << "the client never asked for " << endpoint.path << "\n" << log;
    // A reset GET is sent once more, as on a reused connection the server had just closed.
    bool resent = fault.fault == Fault::Reset && !endpoint.posts;
    EXPECT_LE(asked, endpoint.mostRequests * (resent ? 2 : 1)) << log;
    endpoint.tookFailurePath(Outcome {fault.fault, log, sandbox, directory});

    // The tap after the fault is heard.
    EXPECT_NE(log.find("headless: tap \"Fat\""), std::string::npos) << log;
    auto played = apptest::readAudio(audio);
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](float sample) { return sample != 0; })) << "no sound after the tap\n" << log;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(endpoints[std::get<0>(info.param)].name) + "_" + faultCases[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(EveryEndpoint, FaultTableTest,
    ::testing::Combine(::testing::Range<size_t>(0, std::size(endpoints)), ::testing::Range<size_t>(0, std::size(faultCases))), caseName);

}  // namespace
