#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "platform/core/URL.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"
#include "sandbox/FaultSwitches.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// Hostile and odd landing pages in the real program: a text ad whose click
// sends the browser to the row's address. Each run ends as its row says,
// within the memory the row allows, and the sound board plays after it.
namespace {

struct PageRun {
    std::string log;
    testing_support::SandboxScope& sandbox;

    bool logged(std::string_view text) const { return log.find(text) != std::string::npos; }
    size_t requestsTo(const std::string& path) const { return sandbox.requestsTo(path).size(); }
    // The peak resident size the last "stats" line gives, in MiB.
    long peakResidentMiB() const
    {
        static constexpr std::string_view key = "peak_rss_kb=";
        auto at = log.rfind(key);
        return at == std::string::npos ? -1 : std::stol(log.substr(at + key.size())) / 1024;
    }
};

struct Row {
    const char* name;
    const char* address;
    const char* faultPath = nullptr;  // switched on with `fault`
    const char* fault = nullptr;
    // After the tap on the banner, until the browser is closed again.
    std::string script;
    std::function<void(const PageRun&)> check;
};

const std::string pageSettled = "settle 30\nwait 1\n";
const std::string done = "tap \"Done\"\nwait 1\n";

void nothingLeftThePage(const PageRun& run)
{
    EXPECT_FALSE(run.logged("openURL:")) << run.log;
    EXPECT_FALSE(run.logged("phone: asks to call")) << run.log;
}

void noAlert(const PageRun& run) { EXPECT_FALSE(run.logged("Adwick: the browser says")) << run.log; }

const Row rows[] = {
    // The engine reads a body without end: its process is ended at its
    // memory limit and the browser closes with its alert.
    {.name = "EndlessBody",
     .address = "http://www.demo.test/hostile/endless.html",
     .faultPath = "/hostile/endless.html",
     .fault = "huge=1",
     .script = "waitfor \"web: the page's process\" 90\nwait 1\ntap \"Ok\"\nwait 1\n",
     .check =
         [](const PageRun& run) {
             EXPECT_TRUE(run.logged("went over its memory limit")) << run.log;
             EXPECT_TRUE(run.logged("Adwick: the browser says \"That page is too large to load.\"")) << run.log;
         }},
    {.name = "EndlessScript",
     .address = "http://www.demo.test/hostile/memory.html",
     .script = "waitfor \"web: the page's process\" 90\nwait 1\ntap \"Ok\"\nwait 1\n",
     .check =
         [](const PageRun& run) {
             EXPECT_TRUE(run.logged("went over its memory limit")) << run.log;
             EXPECT_TRUE(run.logged("Adwick: the browser says \"That page is too large to load.\"")) << run.log;
         }},
    // First addresses that are no web page: asked of the policy, handed to
    // the phone (which opens nothing for them), and the load ends.
    {.name = "ScriptFirstAddress",
     .address = "javascript:document.title='ran'",
     .script = pageSettled + done,
     .check = [](const PageRun& run) {
         noAlert(run);
         EXPECT_TRUE(run.logged("openURL: javascript:")) << run.log;
     }},
    {.name = "DataFirstAddress",
     .address = "data:text/html,%3Ch1%3Edata%3C/h1%3E",
     .script = pageSettled + done,
     .check = [](const PageRun& run) {
         noAlert(run);
         EXPECT_TRUE(run.logged("openURL: data:")) << run.log;
     }},
    {.name = "BlankFirstAddress",
     .address = "about:blank",
     .script = pageSettled + done,
     .check = [](const PageRun& run) {
         noAlert(run);
         nothingLeftThePage(run);
     }},
    // Timers that try the store on their own, before and after Done.
    {.name = "NavigatesAfterDone",
     .address = "http://www.demo.test/hostile/loop.html",
     .script = pageSettled + "wait 1.5\n" + done + "wait 4\n",
     .check = nothingLeftThePage},
    // Frames that load a call, a store link through an affiliate, a store
    // address and a canvas command.
    {.name = "FramesWithoutATap",
     .address = "http://www.demo.test/hostile/frames.html",
     .script = pageSettled + "wait 2\n" + done,
     .check =
         [](const PageRun& run) {
             nothingLeftThePage(run);
             EXPECT_GE(run.requestsTo("/click"), 1u);
         }},
    // A link whose address holds '|' is followed (the page sits below the
    // 20-point status bar and the 44-point navigation bar).
    {.name = "OddHref",
     .address = "http://www.demo.test/hostile/links.html",
     .script = pageSettled + "tap 160 89\n" + pageSettled + done,
     .check =
         [](const PageRun& run) {
             EXPECT_EQ(run.requestsTo("/page1.html"), 1u) << run.log;
             noAlert(run);
         }},
};

class HostilePageTableTest : public ::testing::TestWithParam<size_t> {};

TEST_P(HostilePageTableTest, EndsAsItsRowSaysAndTheBoardPlays)
{
    const Row& row = rows[GetParam()];
    testing_support::SandboxScope sandbox;
    std::string click = "http://clicks.adwick.test/click/to?url="
        + platform::URL::percentEscape(row.address, platform::URL::allowedInQueryComponent());
    sandbox.server().catalog().serveNextAnswer("{\"text\": \"A hostile page\", \"6\": \"url\", \"8\": \"Hostile\", \"204\": \"/static/iphone/ads/globe.png\", \"jsonp_url\": \"" + click + "\"}");
    if (row.faultPath)
        sandbox.server().faults().set(row.faultPath, sandbox::FaultSwitches::Fault::fromQuery(row.fault));
    testing_support::TemporaryDirectory directory;
    std::string audio = directory.file("audio.wav");
    std::string script = "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\ntap 160 456\nwait 1\n" + row.script
        + "wait 0.5\ntap \"Fat\"\nwait 1\nstats\nquit\n";
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, script, &status, "--audio 'disk:" + audio + "'");
    auto printed = platform::FileManager::readFile(directory.file("stdout.txt"));
    ASSERT_EQ(status, 0) << log << (printed.isError() ? "" : printed.value());
    PageRun run {log, sandbox};
    EXPECT_EQ(run.requestsTo("/click/to"), 1u) << log;
    row.check(run);

    // Our own process stays small whatever the page did, at its peak (the
    // engine's are bounded by the engine's limits); generous, for sanitizer
    // builds.
    long resident = run.peakResidentMiB();
    EXPECT_GT(resident, 0) << log;
    EXPECT_LT(resident, 1536) << log;
    auto played = apptest::readAudio(audio);
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](float sample) { return sample != 0; })) << "no sound after the tap\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePageTableTest, ::testing::Range<size_t>(0, std::size(rows)),
    [](const ::testing::TestParamInfo<size_t>& info) { return std::string(rows[info.param].name); });

}  // namespace
