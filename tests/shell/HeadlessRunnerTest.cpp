/*
 * Tests the headless runner, which plays scripts of waits, taps, typing, keys, screenshots and
 * other commands against a live window on a manually driven clock. The fixture builds a 320 by 480
 * window holding a titled button that counts its presses and a search bar, and gives the runner a
 * temporary directory for numbered screenshots. play parses text under the name "test", so errors
 * read "test:N: ...", and a failing command stops the run before later ones. The tests cover frame
 * rhythm, button lookup, log waits, live-object counts, web-page settling, screenshot failures and
 * a sound recording written to disk through quit and signals.
 */
#include "ManualClockScope.h"
#include "SandboxScope.h"
#include "platform/audio/DiskAudioOutput.h"
#include "platform/audio/SystemSoundService.h"
#include "platform/core/Timer.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/web/WebView.h"
#include "shell/HeadlessRunner.h"
#include "TemporaryDirectory.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class HeadlessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application is reset before the window is built, so the new window becomes the key
        // window of a fresh application.
        Application::shared().resetForTesting();
        window_ = Window::create({ 0, 0, 320, 480 });
        button_ = Button::create(Button::Type::RoundedRect, { 20, 100, 120, 40 });
        button_->setTitle("Press me");
        button_->addTarget(ControlEvent::TouchUpInside, [this](Control&) { ++presses_; });
        searchBar_ = SearchBar::create({ 0, 20, 320, 44 });
        window_->addSubview(button_);
        window_->addSubview(searchBar_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The keyboard is reset and the window released before the application, which is reset
        // last.
        Keyboard::shared().resetForTesting();
        window_.reset();
        Application::shared().resetForTesting();
    }

    platform::ErrorOrVoid play(std::string_view text)
    {
        // The name "test" becomes the prefix of every error location, as in "test:2: ...".
        auto script = shell::HeadlessScript::parse(text, "test");
        EXPECT_FALSE(script.isError());
        return runner_.run(script.value());
    }

    // Members initialise in declaration order: the clock scope exists before clock_ takes its
    // pointer, and directory_ exists before runner_ reads its path.
    testing_support::ManualClockScope clockScope_;
    std::shared_ptr<ManualClock> clock_ = clockScope_.pointer();
    testing_support::TemporaryDirectory directory_;
    shell::HeadlessRunner runner_ { directory_.path() };
    std::shared_ptr<Window> window_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<SearchBar> searchBar_;
    int presses_ = 0;
};

// A view that notes the clock's time whenever it is drawn.
class DrawingClockView : public View {
public:
    using View::View;
    std::vector<double> drawn;
    // Recording the clock's time at each draw lets a test tell exactly when a frame drew this
    // view.
    void drawRect(GraphicsContext&, const Rect&) override { drawn.push_back(Clock::shared().now()); }
};

}  // namespace

// With no screenshot, frames come as in the window: a view that appears is
// drawn the moment it does; while something moves, a frame every 1/60 s of
// the clock and one more where it comes to rest; a still screen draws nothing.
TEST_F(HeadlessRunnerTest, FramesFollowTheWindowsRhythm)
{
    // The first screen is drawn even with nothing moving; 61 further seconds of a still screen add
    // no frames.
    ASSERT_FALSE(play("wait 0.1\n").isError());
    int frames = runner_.frameCount();
    EXPECT_GE(frames, 1) << "the first screen is drawn";
    ASSERT_FALSE(play("wait 61\n").isError());
    EXPECT_EQ(runner_.frameCount(), frames);

    auto view = std::make_shared<DrawingClockView>(Rect {0, 200, 50, 50});
    double start = clock_->now();
    // The view appears at clock time start + 0.5, so it must be drawn exactly then, in exactly one
    // extra frame.
    auto appear = Timer::scheduled(0.5, false, [&](Timer&) { window_->addSubview(view); });
    ASSERT_FALSE(play("wait 1\n").isError());
    ASSERT_EQ(view->drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(view->drawn[0], start + 0.5);
    EXPECT_EQ(runner_.frameCount(), frames + 1);

    frames = runner_.frameCount();
    // A one-second fade at 60 frames a second plus one frame at rest gives 61 frames, allowed two
    // either way; opacity is composited, so the view's own drawing is not redone.
    auto fade = BasicAnimation::create("opacity", 1.0, 0.5);
    fade->setDuration(1);
    view->layer().addAnimation(fade);
    ASSERT_FALSE(play("wait 3\n").isError());
    EXPECT_NEAR(runner_.frameCount() - frames, 61, 2);
    EXPECT_EQ(view->drawn.size(), 1u) << "a move redraws nothing";
}

TEST_F(HeadlessRunnerTest, TapsByTitleAndPointTypesAndNumbersScreenshots)
{
    double start = clock_->now();
    // Both taps land on the button, the second by point, since (80, 120) lies inside its frame
    // 20..140 by 100..140; (160, 42) lies in the search bar's 20..64 band. "pizza" less one
    // BackSpace leaves "pizz", the waits add 2 seconds, and quit stops the run before "screenshot
    // never".
    auto played = play("tap \"Press me\"\ntap 80 120\nwait 1.5\nscreenshot one\ntap 160 42\nwait 0.5\ntype \"pizza\"\nkey BackSpace\nscreenshot two\nquit\nscreenshot never\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(presses_, 2);
    EXPECT_EQ(searchBar_->text(), "pizz");
    EXPECT_GE(clock_->now() - start, 2.0);
    EXPECT_EQ(runner_.screenshotCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(directory_.file("001-one.png")));
    EXPECT_TRUE(std::filesystem::exists(directory_.file("002-two.png")));
    EXPECT_FALSE(std::filesystem::exists(directory_.file("003-never.png")));
}

TEST_F(HeadlessRunnerTest, ATitleNobodyShowsStopsTheRun)
{
    button_->setHidden(true);
    auto played = play("wait 0.1\ntap \"Press me\"\nscreenshot after\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(played.error().localizedDescription(), "test:2: no visible button titled \"Press me\"");
    EXPECT_EQ(runner_.screenshotCount(), 0);
    EXPECT_EQ(presses_, 0);
}

// Only a button a finger could reach: one whose centre is on the screen.
TEST_F(HeadlessRunnerTest, TapFindsOnlyButtonsWhoseCentreIsOnTheScreen)
{
    struct Case {
        Rect frame;
        bool found;
    };
    // The screen is 320 by 480: a centre at y = 475 is on it, a centre at y = 736.5 is below it,
    // and centres at x = -140 or x = 360 are off its sides.
    const Case cases[] = {
        {{20, 100, 120, 40}, true},
        {{20, 455, 120, 40}, true},   // centre at y = 475
        {{20, 715, 146, 43}, false},  // below the screen
        {{-200, 100, 120, 40}, false},
        {{300, 100, 120, 40}, false},  // centre at x = 360
    };
    for (const auto& c : cases) {
        // Each case's failure is labelled with the y of its frame.
        SCOPED_TRACE(c.frame.y());
        button_->setFrame(c.frame);
        auto point = shell::HeadlessRunner::locateButton("Press me");
        EXPECT_EQ(point.has_value(), c.found);
    }
    button_->setFrame({20, 715, 146, 43});
    // A button that cannot be located turns the tap into an error without pressing anything.
    auto played = play("tap \"Press me\"\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(presses_, 0);

    // On the screen, but cut away by a clipping container (a row scrolled
    // out of its table's view).
    auto clip = View::create({0, 100, 320, 100});
    clip->setClipsToBounds(true);
    window_->addSubview(clip);
    button_->removeFromSuperview();
    clip->addSubview(button_);
    // Inside the 100-point-high clipping container, y 30 lies within its bounds; y 150 lies
    // outside them and is cut away although it would sit on screen at y 250.
    button_->setFrame({20, 30, 120, 40});
    EXPECT_TRUE(shell::HeadlessRunner::locateButton("Press me"));
    button_->setFrame({20, 150, 120, 40});
    EXPECT_FALSE(shell::HeadlessRunner::locateButton("Press me"));
}

TEST_F(HeadlessRunnerTest, TheInspectorCommandOpensAndClosesThePanel)
{
    // Without hooks the inspector command is an error, not ignored.
    auto refused = play("inspector open\n");
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().localizedDescription(), "test:1: inspector: this program has no ad inspector");

    std::vector<bool> asked;
    bool open = false;
    shell::InspectorHooks hooks;
    hooks.showPanel = [&](bool show) {
        asked.push_back(show);
        open = show;
    };
    hooks.isPanelOpen = [&] { return open; };
    runner_.setInspector(hooks);
    // Each command calls showPanel with its own direction, so a second open asks to show again,
    // giving true, true, false.
    auto played = play("inspector open\ninspector open\ninspector close\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(asked, (std::vector<bool> {true, true, false}));
}

TEST_F(HeadlessRunnerTest, NextAdTellsTheSandboxWhichAdComesNext)
{
    {
        // With no proxy address the runner cannot reach the sandbox, and nextad refuses with a
        // message naming the environment variable.
        platform::SandboxMode::setProxyAddress(std::nullopt);
        auto played = play("nextad 07\n");
        ASSERT_TRUE(played.isError());
        EXPECT_EQ(played.error().localizedDescription(),
                  "test:1: nextad needs the sandbox ad network (TARNWICK_SANDBOX is not set)");
    }
    testing_support::SandboxScope sandbox;
    // The short name "07" resolves to the catalog's full name "07-url-banner".
    auto played = play("nextad 07\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(sandbox.server().catalog().pendingName(), "07-url-banner");

    played = play("log \"before\"\nnextad 99-teleport-nowhere\nscreenshot never\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(played.error().localizedDescription(),
              "test:2: nextad: no ad named \"99-teleport-nowhere\" in the catalog");
    EXPECT_EQ(runner_.screenshotCount(), 0);
    EXPECT_EQ(sandbox.server().catalog().pendingName(), "07-url-banner") << "a refused name changes nothing";
}

// Each log line answers one waitfor; stats logs the resident memory and
// the live objects, counted by the objects themselves.
TEST_F(HeadlessRunnerTest, EachLogLineAnswersOneWaitForAndStatsCountsLiveObjects)
{
    // The runner hears the log from its first run on.
    ASSERT_FALSE(play("quit\n").isError());
    // This line is written after the runner started hearing the log, so the next waitfor finds it
    // already there.
    Log::write("x happened");
    auto played = play("waitfor \"x\" 1\nstats\n");
    ASSERT_FALSE(played.isError()) << played.error().description();

    // A live view and timer are held while the first stats line is taken, so each count must fall
    // by exactly one once they go.
    auto view = View::create();
    auto timer = Timer::scheduled(10, false, [](Timer&) {});
    std::string before = shell::HeadlessRunner::statsLine();
    EXPECT_TRUE(before.starts_with("stats: rss_kb=")) << before;
    // A resident set of zero would mean the memory reading failed.
    EXPECT_EQ(before.find("rss_kb=0 "), std::string::npos) << before;
    for (const char* kind : {" peak_rss_kb=", " longest_turn_ms=", " connections=", " timers=", " views=", " webviews="})
        EXPECT_NE(before.find(kind), std::string::npos) << kind << " in " << before;
    EXPECT_EQ(before.find("peak_rss_kb=0 "), std::string::npos) << before;
    view.reset();
    timer->invalidate();
    // Running the loop until idle lets it drop its own hold on the invalidated timer before the
    // counts are read again.
    RunLoop::main().runUntilIdle();
    timer.reset();
    auto count = [](const std::string& line, const std::string& kind) {
        size_t at = line.find(" " + kind + "=");
        // The number starts after the space, the name and "=", hence the offset of kind.size() +
        // 2; a missing name counts as -1, so "views=12" reads 12.
        return at == std::string::npos ? -1L : std::stol(line.substr(at + kind.size() + 2));
    };
    std::string after = shell::HeadlessRunner::statsLine();
    EXPECT_EQ(count(after, "views"), count(before, "views") - 1) << before << "\n" << after;
    EXPECT_EQ(count(after, "timers"), count(before, "timers") - 1) << before << "\n" << after;

    // The one line the log has shown answered the first wait only.
    auto again = play("waitfor \"x\" 0.2\n");
    ASSERT_TRUE(again.isError());
    // The one line was used up by the first waitfor, so a second wait for it times out.
    EXPECT_EQ(again.error().localizedDescription(), "test:1: waitfor: no log line with \"x\" within 0 s");
}

// A web page's load keeps settle waiting as the HTTP stack's loads do: the
// sandbox's slow page takes three seconds.
TEST_F(HeadlessRunnerTest, SettleWaitsForAWebPageToLoad)
{
    testing_support::SandboxScope sandbox;
    auto page = WebView::create({0, 0, 320, 400});
    if (!page->hasEngine())
        GTEST_SKIP() << "no display for the web engine";
    page->loadRequest(URLRequest(*URL::parse("http://www.demo.test/slow")));
    // Exactly one web load is in progress before the settle, and none after it.
    EXPECT_EQ(WebView::loadingCount(), 1u);
    auto played = play("settle 20\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(WebView::loadingCount(), 0u);
    EXPECT_EQ(page->title(), "Slow Page");
}

TEST_F(HeadlessRunnerTest, AScreenshotThatCannotBeWrittenIsNotCounted)
{
    // A directory already at the first screenshot's path makes its write fail, and the failure
    // must leave the count at zero.
    std::filesystem::create_directory(directory_.file("001-blocked.png"));
    auto played = play("screenshot blocked\n");
    ASSERT_TRUE(played.isError());
    // The error still carries the "test:1: " location at its start.
    EXPECT_EQ(played.error().localizedDescription().rfind("test:1: ", 0), 0u) << played.error().localizedDescription();
    EXPECT_EQ(runner_.screenshotCount(), 0);
}

// The recording on disk: kept written while the run goes on, whole when the
// run is stopped by a signal, and not cut off by a quit right after a tap.
class HeadlessRunnerSoundTest : public HeadlessRunnerTest {
protected:
    // In disk mode the sound output goes to audio.wav in the temporary directory; each button
    // press plays the clip, and the runner is handed the service.
    void SetUp() override
    {
        HeadlessRunnerTest::SetUp();
        SystemSoundService::Configuration configuration;
        configuration.mode = SystemSoundService::Mode::Disk;
        configuration.diskPath = directory_.file("audio.wav");
        auto service = SystemSoundService::create(configuration);
        ASSERT_FALSE(service.isError());
        sound_ = std::move(service.value());
        auto id = sound_->createSound(std::string(TW_SOURCE_DIR) + "/app/resources/yeah.wav");
        ASSERT_FALSE(id.isError());
        button_->addTarget(ControlEvent::TouchUpInside, [this, id = id.value()](Control&) { (void)sound_->play(id); });
        runner_.setSoundService(sound_.get());
    }
    void TearDown() override
    {
        // sound_ is destroyed before the base class's runner_, so the runner is detached from it
        // first.
        runner_.setSoundService(nullptr);
        HeadlessRunnerTest::TearDown();
    }
    // The cast holds because the service was configured in disk mode.
    const DiskAudioOutput& disk() const { return dynamic_cast<const DiskAudioOutput&>(sound_->output()); }

    std::unique_ptr<SystemSoundService> sound_;
};

TEST_F(HeadlessRunnerSoundTest, QuitLetsWhatIsPlayingFinish)
{
    double start = clock_->now();
    auto played = play("tap \"Press me\"\nquit\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_FALSE(sound_->isPlaying());
    // Quit waited on the clock for the clip, more than 0.2 s of it, until nothing was playing.
    EXPECT_GT(clock_->now() - start, 0.2);
    // The clip is in the file to its end: the file ends within a drain step
    // of the clock's present.
    EXPECT_GT(disk().framesInFile(), uint64_t(0.2 * disk().format().sampleRate));
    // What was played but is not yet in the file is less than a thirtieth of a second of frames.
    EXPECT_LT(disk().framesWritten() - disk().framesInFile(), uint64_t(disk().format().sampleRate / 30));
}

TEST_F(HeadlessRunnerSoundTest, ASignalStopsTheRunWithTheRecordingWritten)
{
    double start = clock_->now();
    // SIGTERM is raised at clock time 1.0, in the middle of the 100-second wait, which must end
    // the run at once with that signal named.
    auto signal = Timer::scheduled(1.0, false, [](Timer&) { std::raise(SIGTERM); });
    auto played = play("tap \"Press me\"\nwait 0.5\nwait 100\nscreenshot never\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(played.error().localizedDescription(), "stopped by SIGTERM");
    EXPECT_LT(clock_->now() - start, 1.5);
    EXPECT_EQ(runner_.screenshotCount(), 0);
    // Written during the waits, without waiting for the end of the process.
    EXPECT_GT(disk().framesInFile(), 0u);
    // At least one second of frames was produced by the time of the signal, and some of them had
    // already reached the file.
    EXPECT_GE(disk().framesWritten(), uint64_t(disk().format().sampleRate));
}
