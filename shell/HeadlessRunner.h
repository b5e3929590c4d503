#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/gfx/Point.h"
#include "shell/HeadlessFrames.h"
#include "shell/HeadlessScript.h"
#include "shell/InspectorHooks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class SystemSoundService;
}

namespace shell {

// Plays a script against the running application with no display: touches
// go to the shared application as the window's mouse would send them, time
// passes on the run loop (in real time, or instantly on a manual clock)
// with frames drawn as the window draws them, screenshots are the
// compositor's image of the screen.
class HeadlessRunner {
public:
    // Screenshots are written as NNN-NAME.png into `outputDirectory`.
    explicit HeadlessRunner(std::string outputDirectory);
    ~HeadlessRunner();

    // The sound output to keep written while the run goes on (every quarter
    // second of clock time, so a recording on disk is whole up to a moment
    // ago whenever the run is stopped) and to let finish at the end.
    void setSoundService(platform::SystemSoundService* service) { sound_ = service; }
    // The ad inspector the script's inspector command opens and closes.
    void setInspector(InspectorHooks hooks) { inspector_ = std::move(hooks); }

    // Stops at the first command that cannot be carried out (a tap on a title
    // no visible button has, an unwritable screenshot), or when the process
    // is asked to stop (SIGINT, SIGTERM). At the end, by quit or the last
    // command, whatever is still playing is let finish.
    platform::ErrorOrVoid run(const HeadlessScript&);

    // Screenshots actually written.
    int screenshotCount() const { return screenshotCount_; }
    // Frames drawn, screenshots included.
    int frameCount() const { return frames_.count(); }

    // The centre, in screen points, of the frontmost visible button with this title.
    static std::optional<platform::Point> locateButton(const std::string& title);
    // Down and up at a point, a moment apart.
    static void tap(platform::Point);
    // The same, letting the moment pass with `hold`.
    static void tap(platform::Point, const std::function<void(double seconds)>& hold);
    // Tells the sandbox ad network which catalog ad it serves next.
    static platform::ErrorOrVoid chooseNextSandboxAd(const std::string& name);

    // "stats: rss_kb=N heap_kb=N peak_rss_kb=N longest_turn_ms=N" (the
    // highest resident set and the longest main-thread stall so far) and the
    // live objects of every counted kind ("ads=N downloads=N ... webviews=N"),
    // for watching a long run.
    static std::string statsLine();

    static constexpr const char* errorDomain = "HeadlessRunnerErrorDomain";
    enum ErrorCode { NoSuchButton = -1, Stopped = -2 };

private:
    platform::ErrorOrVoid perform(const HeadlessScript::Command&);
    platform::ErrorOrVoid screenshot(const std::string& name);
    // Lets clock time pass in slices, keeping the recording written; fails
    // when a stop was asked for.
    platform::ErrorOrVoid wait(double seconds);
    // Lets clock time pass on the run loop, drawing frames when they are
    // due; fails at its end when a stop was asked for meanwhile.
    platform::ErrorOrVoid passTime(double seconds);
    // Runs the loop until `condition` holds or `timeout` real seconds pass,
    // drawing frames when they are due.
    bool runUntil(const std::function<bool()>& condition, double timeout);
    platform::ErrorOrVoid drainSound();

    platform::ErrorOrVoid waitForLogLine(const std::string& text, double seconds);
    platform::ErrorOrVoid settle(double seconds);

    struct LogLines;
    std::string outputDirectory_;
    platform::SystemSoundService* sound_ = nullptr;
    InspectorHooks inspector_;
    int screenshotCount_ = 0;
    HeadlessFrames frames_;
    // The system log lines written while the script runs, for waitfor.
    std::shared_ptr<LogLines> logLines_;
};

}  // namespace shell
