#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"
#include "ReferenceImages.h"
#include "sandbox/SoakScript.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The real program, headless, on a simulated clock: a tap on a button is
// heard in the audio it writes.
TEST(EndToEndTest, HeadlessTapOnAButtonIsHeard)
{
    testing_support::TemporaryDirectory directory;
    ASSERT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"),
        std::string_view("wait 0.5\ntap \"Fat\"\nwait 2\nscreenshot after\n")).isError());
    std::string output = directory.file("out");
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath() +
        "' --script '" + directory.file("script.txt") + "' --output '" + output + "' --audio 'disk:" + output + "/audio.wav' > '" + directory.file("stdout.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << platform::FileManager::readFile(directory.file("stdout.txt")).value();

    EXPECT_TRUE(std::filesystem::exists(output + "/001-after.png"));
    auto log = platform::FileManager::readFile(output + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_NE(log.value().find("headless: tap \"Fat\""), std::string::npos) << log.value();

    auto played = apptest::readAudio(output + "/audio.wav");
    auto clip = apptest::decodedClip(apptest::resourcesPath() + "/fat.wav");
    ASSERT_FALSE(clip.empty());
    // The finger comes up (and the button fires) a moment after 0.5 s.
    const size_t earliest = size_t(0.5 * apptest::sampleRate);
    const size_t latest = size_t(0.6 * apptest::sampleRate);
    ASSERT_GT(played.size(), latest + clip.size());
    size_t start = earliest;
    while (start <= latest && apptest::matchingFrames(played, start, clip) != clip.size())
        ++start;
    ASSERT_LE(start, latest) << "the clip is not in the written audio";
    for (size_t f = 0; f < start; ++f)
        ASSERT_EQ(played[f], 0.0f) << "sound before the tap at frame " << f;
}

namespace {

struct HeadlessRun {
    int status;
    std::string output;  // standard output and error
};

HeadlessRun runHeadless(const testing_support::TemporaryDirectory& directory, const std::string& script, const std::string& extraOptions)
{
    EXPECT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"), script).isError());
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath()
        + "' --script '" + directory.file("script.txt") + "' --output '" + directory.file("out") + "' " + extraOptions + " > '"
        + directory.file("stdout.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return {status, platform::FileManager::readFile(directory.file("stdout.txt")).value()};
}

}  // namespace

// The whole ad loop in the real program: the host's ad request reaches the
// sandbox, the banner shows the ad, and a tap on it reports the click with
// the finger's history.
TEST(EndToEndTest, ABannerAdIsShownAndATapReportsTheClickWithItsTouches)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("01"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot ad\ntap 160 456\nwait 1\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Adwick: Did receive ad"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/001-ad.png")));

    auto requests = sandbox.requestsTo("/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].query.starts_with("s=c3f07e91d2b85a4&f=jsonp&")) << requests[0].query;

    auto clicks = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/click/"); });
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    // A began and an ended record where the finger was, in the ad view's points.
    EXPECT_TRUE(clicks[0].body.starts_with("{\"interactions\":[\"0,160,24,")) << clicks[0].body;
    EXPECT_NE(clicks[0].body.find("\",\"1,160,24,"), std::string::npos) << clicks[0].body;
}

// Frames are drawn while nothing takes a screenshot, as in the window: an
// image banner on show fires its impression pixels, and a tap on it reports
// touch times counted from when it was first drawn; on either clock.
TEST(EndToEndTest, WithNoScreenshotABannerIsDrawnFiresItsPixelsAndTimesItsTouches)
{
    for (const char* clock : {"--virtual-time", ""}) {
        SCOPED_TRACE(*clock ? clock : "real time");
        testing_support::SandboxScope sandbox;
        ASSERT_TRUE(sandbox.server().catalog().serveNext("07"));
        testing_support::TemporaryDirectory directory;
        int status = 0;
        std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
            "waitfor \"Adwick: Did receive ad\" 30\nsettle 20\nwait 1\ntap 160 456\nwait 0.5\nquit\n", &status, clock);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(sandbox.requestsTo("/pixel/cpm/07-url-banner").size(), 1u) << log;
        EXPECT_EQ(sandbox.requestsTo("/pixel/track/07-url-banner").size(), 1u) << log;

        auto clicks = sandbox.requestsTo("/click/07-url-banner");
        ASSERT_EQ(clicks.size(), 1u) << log;
        double began = 0, ended = 0;
        const std::string& body = clicks[0].body;
        size_t down = body.find("\"0,160,24,");
        size_t up = body.find("\"1,160,24,");
        ASSERT_TRUE(down != std::string::npos && up != std::string::npos) << body;
        ASSERT_EQ(std::sscanf(body.c_str() + down, "\"0,160,24,%lf\"", &began), 1) << body;
        ASSERT_EQ(std::sscanf(body.c_str() + up, "\"1,160,24,%lf\"", &ended), 1) << body;
        // Drawn when its image came, before the second of waiting.
        EXPECT_GE(began, 0.9) << clicks[0].body;
        EXPECT_LT(began, 30) << clicks[0].body;
        EXPECT_GE(ended - began, 0.04) << clicks[0].body;
    }
}

// On a machine with no display the program starts its own virtual one for
// the web engine: the demo ad's page is asked of the demo web and shown in
// the in-app browser under its title.
TEST(EndToEndTest, WithNoDisplayTheDemoPageIsShown)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("01"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\ntap 160 456\nsettle 20\nwait 1.5\nsettle 20\nwait 0.5\nscreenshot landing\nquit\n",
        &status, "--virtual-time", "env -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("web pages are drawn on a virtual display :"), std::string::npos) << log;
    auto pages = sandbox.server().requestLog().entriesMatching(
        [](const auto& entry) { return entry.host.starts_with("www.demo.test") && entry.path == "/"; });
    EXPECT_EQ(pages.size(), 1u) << log;

    auto shot = platform::Image::fromFile(directory.file("out/001-landing.png"), 2);
    ASSERT_FALSE(shot.isError());
    // The browser's bar with the page's title.
    auto bar = platform::GraphicsContext::createImageContext({320, 44}, 2, false);
    bar->drawImage(*shot.value(), {0, -20, 320, 480});
    auto barImage = bar->takeImage();
    ASSERT_TRUE(barImage);
    EXPECT_TRUE(testing_support::matchesReference(*barImage, "tests/app/reference", "landing-title", 12));
}

namespace {

// The program as its own process (not through a shell), its standard error
// on a pipe the test reads.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A crash asked for by the test leaves no core file.
            rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(quiet, 1);
            ::dup2(pipeFds[1], 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        errors_ = pipeFds[0];
    }
    ~RunningProgram()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0)
            ::close(errors_);
    }

    pid_t pid() const { return pid_; }
    // The first line of standard error that holds `text`, from `text` on, within `seconds`.
    std::optional<std::string> waitForLine(const std::string& text, double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            size_t newline;
            while ((newline = buffered_.find('\n')) != std::string::npos) {
                line_ = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                size_t at = line_.find(text);
                if (at != std::string::npos)
                    return line_.substr(at);
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd readable {errors_, POLLIN, 0};
            if (left <= 0 || ::poll(&readable, 1, left) != 1)
                return std::nullopt;
            char chunk[4096];
            ssize_t got = ::read(errors_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffered_.append(chunk, size_t(got));
        }
    }
    // Waits for the program to end; true when it did within `seconds`.
    bool waitForEnd(double seconds)
    {
        if (!waitForProcessEnd(pid_, seconds))
            return false;
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
        return true;
    }
    // Whether any process, child or not, ended within `seconds`.
    static bool waitForProcessEnd(pid_t pid, double seconds)
    {
        int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            return errno == ESRCH;
        pollfd ended {fd, POLLIN, 0};
        bool done = ::poll(&ended, 1, int(seconds * 1000)) == 1;
        ::close(fd);
        return done;
    }

private:
    pid_t pid_ = -1;
    int errors_ = -1;
    bool ended_ = false;
    std::string buffered_;
    std::string line_;
};

}  // namespace

// However the program ends (asked to stop, aborting, or killed at once as a
// crash kills it), its virtual display goes with it: no server process,
// socket or lock file is left.
class EndToEndEndingTest : public ::testing::TestWithParam<int> {};

TEST_P(EndToEndEndingTest, TheVirtualDisplayGoesWithTheProgram)
{
    int signal = GetParam();
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("01"));
    testing_support::TemporaryDirectory directory;
    ASSERT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"),
        std::string_view("waitfor \"Adwick: Did receive ad\" 30\ntap 160 456\nsettle 20\nlog \"page open\"\nwait 600\n")).isError());
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string_view text(*variable);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY="))
            environment.emplace_back(text);
    }
    environment.push_back("TARNWICK_SANDBOX=" + sandbox.server().address());
    environment.push_back("TW_CONTAINER_DIR=" + directory.file("container"));
    environment.push_back("TW_CONTACTS_DIR=" + directory.file("contacts"));
    RunningProgram program({TARNWICK_BINARY, "--headless", "--bundle", apptest::resourcesPath(), "--script", directory.file("script.txt"),
                               "--output", directory.file("out"), "--audio", "dummy"},
        environment);
    ASSERT_GT(program.pid(), 0);
    auto started = program.waitForLine("virtual display :", 30);
    ASSERT_TRUE(started) << "no virtual display was started";
    int number = -1, server = -1;
    ASSERT_EQ(std::sscanf(started->c_str(), "virtual display :%d (server process %d)", &number, &server), 2) << *started;
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    EXPECT_TRUE(std::filesystem::exists(socket));
    // The page opens on it before the program is ended.
    ASSERT_TRUE(program.waitForLine("headless: page open", 30));

    ::kill(program.pid(), signal);
    ASSERT_TRUE(program.waitForEnd(10));
    EXPECT_TRUE(RunningProgram::waitForProcessEnd(server, 10)) << "the server outlived the program";
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(lock));
    // A program that ends by itself also removes the server's private folder.
    if (signal == SIGTERM || signal == SIGINT) {
        std::string prefix = "tw-display-" + std::to_string(program.pid()) + "-";
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(prefix)) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndEndingTest, ::testing::Values(SIGTERM, SIGINT, SIGABRT, SIGKILL),
    [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// An image banner fires its impression pixels when it is drawn, once.
TEST(EndToEndTest, AnImageBannerFiresItsPixelsOnce)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("07"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot ad\nwait 0.5\nscreenshot again\nquit\n", &status);
    ASSERT_EQ(status, 0) << log;
    auto pixels = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/pixel/"); });
    ASSERT_EQ(pixels.size(), 2u) << log;
    // Both are fetched at once, so they may arrive in either order.
    std::set<std::string> paths { pixels[0].path, pixels[1].path };
    EXPECT_EQ(paths, (std::set<std::string> { "/pixel/cpm/07-url-banner", "/pixel/track/07-url-banner" }));
}

// The flex demo script: the sandbox's flex ad rotates in, is swiped to its
// second page and tapped; the click report carries the container's touches,
// the pages' scroll record and the tapped button's own touches.
TEST(EndToEndTest, AFlexAdRotatesInAndATapReportsEveryElementsHistory)
{
    testing_support::SandboxScope sandbox;
    testing_support::TemporaryDirectory directory;
    auto script = platform::FileManager::readFile(std::string(TW_SOURCE_DIR) + "/sandbox/scripts/flex-demo.txt");
    ASSERT_FALSE(script.isError());
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, script.value(), &status, "--virtual-time");
    ASSERT_EQ(status, 0) << log;
    for (const char* shot : {"001-flex-start", "002-flex-pulse", "003-flex-page-2", "004-flex-click"})
        EXPECT_TRUE(std::filesystem::exists(directory.file(std::string("out/") + shot + ".png"))) << shot;

    auto clicks = sandbox.server().requestLog().entriesMatching(
        [](const auto& entry) { return entry.path == "/click/09-url-flex"; });
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    const std::string& body = clicks[0].body;
    EXPECT_TRUE(body.starts_with("{\"interactions\":{\"container\":{\"touches\":[\"0,298,24,")) << body;
    EXPECT_NE(body.find("\"pages\":[\"1,"), std::string::npos) << body;
    // The button's own coordinates: its frame starts at (286, 12).
    EXPECT_NE(body.find("\"button\":{\"touches\":[\"0,12,12,"), std::string::npos) << body;
}

// The summary names what this run wrote, and only that; a reused folder
// starts fresh; a log that cannot be written stops the run before it starts.
TEST(EndToEndTest, HeadlessSummaryIsTrueAndTheOutputFolderStartsFresh)
{
    testing_support::TemporaryDirectory directory;
    std::string out = directory.file("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/009-old.png", std::string_view("x")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/headless.log", std::string_view("an old line\n")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/notes.txt", std::string_view("mine")).isError());

    HeadlessRun run = runHeadless(directory, "screenshot one\n", "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 1 screenshot in " + out + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + out + "/headless.log\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Audio: no sound played"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/009-old.png"));
    EXPECT_TRUE(std::filesystem::exists(out + "/notes.txt"));
    auto log = platform::FileManager::readFile(out + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_EQ(log.value().find("an old line"), std::string::npos);
    // Virtual time starts at the present: the log carries today's date.
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    char month[8];
    std::strftime(month, sizeof month, "%b", &today);
    EXPECT_EQ(log.value().rfind(month, 0), 0u) << log.value();

    // With --log elsewhere, the summary names that file.
    run = runHeadless(directory, "log \"x\"\n", "--log '" + directory.file("elsewhere.log") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 0 screenshots in"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + directory.file("elsewhere.log") + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("headless.log"), std::string::npos) << run.output;

    run = runHeadless(directory, "screenshot never\n", "--log /nonexistent-directory/x.log");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("--log: cannot write the log /nonexistent-directory/x.log"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/001-never.png"));
}

// A search ad in the real program: its banner opens the search page, typing
// brings suggestions, and picking one reports the click with the query and
// opens the results in the in-app browser.
TEST(EndToEndTest, ASearchAdSuggestsAndItsPickedSuggestionIsTheClick)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("08"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nscreenshot banner\ntap 160 456\nwait 1.5\ntype \"ca\"\nsettle 20\nwait 0.1\n"
        "screenshot suggestions\ntap \"camera\"\nsettle 20\nwait 1\nsettle 20\nscreenshot result\nquit\n",
        &status);
    ASSERT_EQ(status, 0) << log;
    for (const char* shot : {"out/001-banner.png", "out/002-suggestions.png", "out/003-result.png"})
        EXPECT_TRUE(std::filesystem::exists(directory.file(shot))) << shot;

    auto suggestions = sandbox.requestsTo("/suggest");
    ASSERT_FALSE(suggestions.empty()) << log;
    EXPECT_NE(suggestions[0].query.find("&query=ca"), std::string::npos) << suggestions[0].query;
    auto clicks = sandbox.requestsTo("/click/08-url-search");
    ASSERT_EQ(clicks.size(), 1u) << log;
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_NE(clicks[0].body.find("\"query\":\"camera\""), std::string::npos) << clicks[0].body;
    // The browser asked the demo web for the results page the click's answer named.
    auto results = sandbox.server().requestLog().entriesMatching(
        [](const auto& entry) { return entry.host.starts_with("www.demo.test") && entry.path == "/search"; });
    ASSERT_EQ(results.size(), 1u) << log;
    EXPECT_EQ(results[0].query, "q=camera");
}

// A canvas ad in the real program: the tap opens the canvas page, the page
// is told the ad's address (its frame then loads the ad's page), and its
// Close button gives the banner back, which takes the next tap again. The
// page answers the Close tap in real time (slowly on an instrumented build),
// so the script waits for the canvas to say it closes.
TEST(EndToEndTest, ACanvasAdOpensItsPageAndClosesFromIt)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("02"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\ntap 160 456\nsettle 20\nwait 6\nscreenshot canvas\n"
        "tap 287 121\nwaitfor \"Adwick: the canvas closes\" 30\nwait 2\nscreenshot closed\ntap 160 456\nsettle 20\nwait 1\nquit\n",
        &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/001-canvas.png")));
    EXPECT_EQ(sandbox.requestsTo("/static/iphone/canvas.html").size(), 2u) << log;
    EXPECT_GE(sandbox.requestsTo("/gallery.html").size(), 1u) << log;
    EXPECT_EQ(sandbox.requestsTo("/click/02-canvas-text").size(), 2u) << log;
}

// An hour of use in virtual time: a fresh ad every minute through the
// sandbox's rotation, every ad of the first round and then every tenth
// clicked and its page, sheet or screen closed again. After the first ten
// minutes no count of live objects grows (the samples fall at the end of
// minutes when a text or search ad is on show, so they compare exactly).
TEST(EndToEndTest, AnHourOfRefreshesAndClicksLeavesNothingBehind)
{
    testing_support::SandboxScope sandbox;
    sandbox::SoakScript soak(sandbox.server().catalog());
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory, soak.script({.refreshes = 60, .clickEvery = 10, .statsEvery = 10}),
        &status, "--virtual-time");
    ASSERT_EQ(status, 0) << log;

    auto samples = sandbox::SoakScript::samples(log);
    ASSERT_EQ(samples.size(), 7u) << log;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine holds freed memory back by design.
    const long rssAllowance = LONG_MAX / 2;
#else
    const long rssAllowance = 8 * 1024;
#endif
    for (const auto& finding : sandbox::SoakScript::growth(samples, 1, 1, rssAllowance))
        ADD_FAILURE() << finding;
    EXPECT_EQ(samples.back().at("downloads"), 0);
    EXPECT_EQ(samples.back().at("connections"), 0);

    EXPECT_EQ(sandbox.requestsTo("/ad_source.php").size(), 61u);
    // Every ad of the rotation (text, search and flex ads) was on show and
    // its click reached the sandbox: the first round's, then the tenths'.
    auto clicks = sandbox.server().requestLog().entriesMatching([](const auto& entry) { return entry.path.starts_with("/click/"); });
    std::set<std::string> clicked;
    for (const auto& click : clicks)
        clicked.insert(click.path.substr(7));
    EXPECT_EQ(clicked, std::set<std::string>(soak.rotation().begin(), soak.rotation().end()));
    EXPECT_EQ(clicks.size(), soak.rotation().size() + 6);
}
