#include "shell/HeadlessRunner.h"

#include "platform/audio/SystemSoundService.h"
#include "platform/core/BackgroundTask.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/LiveObjectCounter.h"
#include "platform/core/Log.h"
#include "platform/core/NumberText.h"
#include "platform/core/ProcessMemory.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/gfx/Image.h"
#include "platform/net/SandboxMode.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PanelButton.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/web/WebView.h"
#include "shell/KeyboardInput.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

namespace shell {

using namespace platform;

namespace {

// How long a scripted finger rests on the glass, and the steps of a drag.
constexpr double tapHold = 0.05;
constexpr int dragSteps = 8;
constexpr double dragStepInterval = 1.0 / 60;
// How much clock time passes between writes of the recording during waits.
constexpr double waitSlice = 0.25;
// Screenshots and frames draw at 2 pixels a point, so each finds the
// other's drawings of the views ready.
constexpr float screenshotScale = 2;
// Clips are at most 30 seconds long: a drain never needs longer.
constexpr double longestDrain = 31;

// The signal that asked the run to stop, or 0. Set by the handler, read
// between slices of clock time.
volatile std::sig_atomic_t stopSignal = 0;

void askToStop(int signal) { stopSignal = signal; }

// While a run goes on, SIGINT and SIGTERM end it cleanly instead of killing
// the process with its recording half written; the previous handlers come
// back afterwards.
class StopSignals {
public:
    StopSignals()
    {
        stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = askToStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previousInterrupt_);
        ::sigaction(SIGTERM, &action, &previousTerminate_);
    }
    ~StopSignals()
    {
        ::sigaction(SIGINT, &previousInterrupt_, nullptr);
        ::sigaction(SIGTERM, &previousTerminate_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

ErrorOrVoid stopRequested()
{
    if (!stopSignal)
        return {};
    const char* name = stopSignal == SIGINT ? "SIGINT" : stopSignal == SIGTERM ? "SIGTERM" : "a signal";
    return Error(HeadlessRunner::errorDomain, HeadlessRunner::Stopped, std::string("stopped by ") + name);
}

// The resident set, from the kernel's page counts; 0 when it cannot be read.
std::string describe(Point point)
{
    return "(" + NumberText::fixed(point.x, 0) + ", " + NumberText::fixed(point.y, 0) + ")";
}

// Push buttons, bar buttons and the buttons of alerts and sheets answer to
// their titles, the rows of a table to their text.
std::optional<std::string> titleOf(View& view)
{
    if (auto* button = dynamic_cast<Button*>(&view))
        return button->currentTitle();
    if (auto* button = dynamic_cast<PanelButton*>(&view))
        return button->title();
    if (auto* item = dynamic_cast<BarButtonItemView*>(&view))
        return item->item()->displayTitle();
    if (auto* cell = dynamic_cast<TableViewCell*>(&view))
        return cell->text();
    return std::nullopt;
}

// Where a finger taps a view: its centre, in screen points.
Point centreOnScreen(const View& view)
{
    Rect bounds = view.bounds();
    return view.transformToScreen().apply(Point(bounds.midX(), bounds.midY()));
}

// Whether a finger could touch the view at its centre: on the screen, and
// not cut away by an ancestor that clips (a row scrolled out of its table).
bool isReachable(const View& view, const Rect& screen)
{
    if (!screen.contains(centreOnScreen(view)))
        return false;
    Point centre(view.bounds().midX(), view.bounds().midY());
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (ancestor->clipsToBounds() && !ancestor->bounds().contains(view.convertPointToView(centre, ancestor.get())))
            return false;
    }
    return true;
}

// Only a button a finger could reach.
std::shared_ptr<View> findButton(View& view, const std::string& title, const Rect& screen)
{
    if (view.isHidden() || view.alpha() <= 0.01f)
        return nullptr;
    // Front to back: the last subview is on top.
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findButton(**it, title, screen))
            return found;
    }
    if (titleOf(view) == title && isReachable(view, screen))
        return view.sharedView();
    return nullptr;
}

}  // namespace

// Log lines may be written on any thread; waitfor reads them on the main one.
struct HeadlessRunner::LogLines {
    static constexpr size_t kept = 4096;
    std::mutex mutex;
    std::deque<std::string> lines;

    void add(std::string_view line)
    {
        // The runner's own lines echo the script, waitfor's text included.
        if (line.starts_with("headless: "))
            return;
        std::lock_guard lock(mutex);
        if (lines.size() == kept)
            lines.pop_front();
        lines.emplace_back(line.substr(0, 1024));
    }
    // Each line answers one waitfor: a second wait for the same text waits
    // for a second line.
    bool take(std::string_view text)
    {
        std::lock_guard lock(mutex);
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->find(text) != std::string::npos) {
                lines.erase(it);
                return true;
            }
        }
        return false;
    }
};

HeadlessRunner::HeadlessRunner(std::string outputDirectory)
    : outputDirectory_(std::move(outputDirectory))
    , frames_(screenshotScale)
    , logLines_(std::make_shared<LogLines>())
{
}

HeadlessRunner::~HeadlessRunner()
{
    Log::setObserver(nullptr);
}

ErrorOrVoid HeadlessRunner::waitForLogLine(const std::string& text, double seconds)
{
    // Real seconds: what is awaited comes from the network or other threads,
    // whatever the script's clock does.
    bool seen = runUntil([&] { return logLines_->take(text); }, seconds);
    if (!seen)
        return Error("HeadlessRunnerErrorDomain", -1, "waitfor: no log line with \"" + text + "\" within " + std::to_string(int(seconds)) + " s");
    RunLoop::main().runUntilIdle();
    return {};
}

std::optional<Point> HeadlessRunner::locateButton(const std::string& title)
{
    auto windows = Application::shared().windows();
    Rect screen = Screen::mainScreen().bounds();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto button = findButton(**it, title, screen))
            return centreOnScreen(*button);
    }
    return std::nullopt;
}

void HeadlessRunner::tap(Point point)
{
    tap(point, [](double seconds) { RunLoop::main().runFor(seconds); });
}

void HeadlessRunner::tap(Point point, const std::function<void(double)>& hold)
{
    auto& application = Application::shared();
    application.handleTouch(TouchPhase::Began, point);
    hold(tapHold);
    application.handleTouch(TouchPhase::Ended, point);
    RunLoop::main().runUntilIdle();
}

namespace {

// Collects one control answer of the sandbox.
struct ControlAnswer final : URLConnectionDelegate {
    void didReceiveResponse(URLConnection&, const URLResponse& response) override { status = response.statusCode(); }
    void didReceiveData(URLConnection&, std::string_view bytes) override
    {
        if (body.size() < 4096)
            body.append(bytes.substr(0, 4096 - body.size()));
    }
    void didFinishLoading(URLConnection&) override { done = true; }
    void didFailWithError(URLConnection&, const Error& failure) override
    {
        error = failure.localizedDescription();
        done = true;
    }

    int status = 0;
    std::string body;
    std::optional<std::string> error;
    bool done = false;
};

}  // namespace

ErrorOrVoid HeadlessRunner::settle(double seconds)
{
    // Quiet means, for a moment, no load of the HTTP stack or of a web page,
    // no work off the main thread (an answer is parsed there before it starts
    // the next loads, an ad's images) and nothing posted to the run loop.
    constexpr auto quietPeriod = std::chrono::milliseconds(50);
    std::optional<std::chrono::steady_clock::time_point> quietSince;
    bool settled = runUntil([&] {
        auto now = std::chrono::steady_clock::now();
        if (URLConnection::loadingCount() > 0 || WebView::loadingCount() > 0 || BackgroundTask::runningCount() > 0
            || RunLoop::main().hasPendingTasks()) {
            quietSince.reset();
            return false;
        }
        if (!quietSince)
            quietSince = now;
        return now - *quietSince >= quietPeriod;
    }, seconds);
    if (!settled)
        return Error("HeadlessRunnerErrorDomain", -1, "settle: the network or a web page was still loading after " + std::to_string(int(seconds)) + " s");
    RunLoop::main().runUntilIdle();
    return {};
}

ErrorOrVoid HeadlessRunner::chooseNextSandboxAd(const std::string& name)
{
    constexpr const char* domain = "HeadlessRunnerErrorDomain";
    auto address = SandboxMode::controlURL(SandboxMode::nextAdPath(name));
    if (!address)
        return Error(domain, -1, "nextad needs the sandbox ad network (TARNWICK_SANDBOX is not set)");
    auto url = URL::parse(*address);
    if (!url)
        return Error(domain, -1, "nextad: the sandbox address " + *SandboxMode::proxyAddress() + " is not usable");
    URLRequest request(*url);
    request.setHTTPMethod("POST");
    auto answer = std::make_shared<ControlAnswer>();
    auto connection = URLConnection::create(std::move(request), answer);
    // Real seconds: the sandbox answers at once, whatever the script's clock does.
    bool answered = RunLoop::main().runUntil([&] { return answer->done; }, 10.0);
    if (!answered) {
        connection->cancel();
        return Error(domain, -1, "nextad: the sandbox did not answer");
    }
    if (answer->error)
        return Error(domain, -1, "nextad: " + *answer->error);
    if (answer->status != 200) {
        std::string reason = answer->body;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        return Error(domain, -1, "nextad: " + reason);
    }
    return {};
}

ErrorOrVoid HeadlessRunner::run(const HeadlessScript& script)
{
    if (auto created = FileManager::createDirectory(outputDirectory_, true); created.isError())
        return created.error();
    Log::setObserver([lines = logLines_](std::string_view line) { lines->add(line); });
    StopSignals stopSignals;
    RunLoop::main().runUntilIdle();
    for (const auto& command : script.commands()) {
        if (command.kind == HeadlessScript::Command::Kind::Quit) {
            Log::write("headless: quit");
            break;
        }
        auto done = perform(command);
        if (done.isError() && done.error().code() == Stopped && done.error().domain() == errorDomain)
            return done;
        if (done.isError())
            return Error(done.error().domain(), done.error().code(),
                         script.name() + ":" + std::to_string(command.line) + ": " + done.error().localizedDescription());
        if (auto stopped = stopRequested(); stopped.isError())
            return stopped;
    }
    return drainSound();
}

ErrorOrVoid HeadlessRunner::wait(double seconds)
{
    const double end = Clock::shared().now() + seconds;
    for (;;) {
        double left = end - Clock::shared().now();
        if (left <= 0)
            break;
        auto passed = passTime(std::min(left, waitSlice));
        if (sound_)
            sound_->flush();
        if (passed.isError())
            return passed;
    }
    return {};
}

ErrorOrVoid HeadlessRunner::passTime(double seconds)
{
    auto& loop = RunLoop::main();
    auto& clock = Clock::shared();
    const double end = clock.now() + seconds;
    loop.runUntilIdle();
    for (;;) {
        frames_.drawIfDue();
        double now = clock.now();
        if (now >= end)
            return stopRequested();
        // Up to the next frame, and on a virtual clock up to the next timer
        // too: what it changes is drawn when the window would draw it.
        double until = end;
        if (auto due = frames_.nextDue())
            until = std::min(until, *due);
        if (clock.isManual()) {
            if (auto timer = loop.timeUntilNextTimer())
                until = std::min(until, now + *timer);
            loop.runFor(until - now);
        } else {
            loop.runOnce(until - now);
        }
    }
}

bool HeadlessRunner::runUntil(const std::function<bool()>& condition, double timeout)
{
    // Real seconds: what is awaited comes from the network or other threads.
    // A virtual clock stands still meanwhile, so a change is drawn at once.
    auto& loop = RunLoop::main();
    auto& clock = Clock::shared();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    loop.runUntilIdle();
    for (;;) {
        frames_.drawIfDue(clock.isManual());
        if (condition())
            return true;
        double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return condition();
        // What is awaited may come without a post to the loop (a log line
        // written on another thread, a quiet period running out): look
        // again every 10 ms.
        double pause = std::min(left, 0.01);
        if (auto due = frames_.nextDue(); due && !clock.isManual())
            pause = std::min(pause, std::max(0.0, *due - clock.now()));
        loop.runOnce(pause);
    }
}

ErrorOrVoid HeadlessRunner::drainSound()
{
    if (!sound_)
        return {};
    // A tap just before the end still sounds in full.
    const double end = Clock::shared().now() + longestDrain;
    sound_->flush();
    while (sound_->isPlaying() && Clock::shared().now() < end) {
        auto passed = passTime(dragStepInterval);
        sound_->flush();
        if (passed.isError())
            return passed;
    }
    return {};
}

ErrorOrVoid HeadlessRunner::perform(const HeadlessScript::Command& command)
{
    using Kind = HeadlessScript::Command::Kind;
    auto& loop = RunLoop::main();
    // A stop asked for meanwhile is seen after the command.
    auto hold = [this](double seconds) { (void)passTime(seconds); };
    switch (command.kind) {
    case Kind::TapPoint:
        Log::write("headless: tap " + describe(command.point));
        tap(command.point, hold);
        return {};
    case Kind::TapTitle: {
        auto point = locateButton(command.text);
        if (!point)
            return Error(errorDomain, NoSuchButton, "no visible button titled \"" + command.text + "\"");
        Log::write("headless: tap \"" + command.text + "\" at " + describe(*point));
        tap(*point, hold);
        return {};
    }
    case Kind::Drag: {
        Log::write("headless: drag " + describe(command.point) + " to " + describe(command.to));
        auto& application = Application::shared();
        application.handleTouch(TouchPhase::Began, command.point);
        for (int step = 1; step <= dragSteps; ++step) {
            hold(dragStepInterval);
            float t = static_cast<float>(step) / dragSteps;
            application.handleTouch(TouchPhase::Moved, { command.point.x + (command.to.x - command.point.x) * t, command.point.y + (command.to.y - command.point.y) * t });
        }
        application.handleTouch(TouchPhase::Ended, command.to);
        loop.runUntilIdle();
        return {};
    }
    case Kind::Wait:
        return wait(command.seconds);
    case Kind::Type:
        Log::write("headless: type \"" + command.text + "\"");
        if (!KeyboardInput::insertText(command.text))
            Log::write("headless: nothing takes typing now");
        loop.runUntilIdle();
        return {};
    case Kind::Key:
        Log::write("headless: key " + command.text);
        if (!KeyboardInput::pressKey(command.text))
            Log::write("headless: nothing takes typing now");
        loop.runUntilIdle();
        return {};
    case Kind::Screenshot:
        return screenshot(command.text);
    case Kind::NextAd:
        Log::write("headless: nextad " + command.text);
        return chooseNextSandboxAd(command.text);
    case Kind::Settle:
        Log::write("headless: settle");
        return settle(command.seconds);
    case Kind::WaitFor:
        Log::write("headless: waitfor \"" + command.text + "\"");
        return waitForLogLine(command.text, command.seconds);
    case Kind::Log:
        Log::write("headless: " + command.text);
        return {};
    case Kind::Stats:
        loop.runUntilIdle();
        Log::write(statsLine());
        return {};
    case Kind::Inspector:
        Log::write("headless: inspector " + command.text);
        if (!inspector_.hasPanel())
            return Error(errorDomain, -1, "inspector: this program has no ad inspector");
        inspector_.showPanel(command.text == "open");
        loop.runUntilIdle();
        return {};
    case Kind::Quit:
        return {};
    }
    return {};
}

std::string HeadlessRunner::statsLine()
{
    // The heap in use beside the resident set tells growth from fragmentation.
    struct mallinfo2 heap = ::mallinfo2();
    std::string line = "stats: rss_kb=" + std::to_string(ProcessMemory::residentKilobytes()) + " heap_kb=" + std::to_string((heap.uordblks + heap.hblkhd) / 1024);
    line += " peak_rss_kb=" + std::to_string(ProcessMemory::peakResidentKilobytes());
    line += " longest_turn_ms=" + std::to_string(std::lround(RunLoop::main().longestTurnSeconds() * 1000));
    for (const auto& [name, count] : LiveObjectCounter::all())
        line += " " + name + "=" + std::to_string(count);
    return line;
}

ErrorOrVoid HeadlessRunner::screenshot(const std::string& name)
{
    RunLoop::main().runUntilIdle();
    std::shared_ptr<Image> image;
    {
        RunLoop::WorkScope work;
        image = Compositor(screenshotScale).renderScreen();
    }
    frames_.didDraw();
    auto png = image->encodePNG();
    if (png.isError())
        return png.error();
    char number[16];
    std::snprintf(number, sizeof number, "%03d", screenshotCount_ + 1);
    std::string path = FileManager::appendingPathComponent(outputDirectory_, std::string(number) + "-" + name + ".png");
    if (auto written = FileManager::writeAtomically(path, std::span<const uint8_t>(png.value())); written.isError())
        return written.error();
    ++screenshotCount_;
    Log::write("headless: screenshot " + path);
    return {};
}

}  // namespace shell
