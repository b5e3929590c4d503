#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/gfx/Point.h"
#include "shell/HeadlessScript.h"

#include <optional>
#include <string>

namespace shell {

// Plays a script against the running application with no display: touches
// go to the shared application as the window's mouse would send them, time
// passes on the run loop (in real time, or instantly on a manual clock),
// screenshots are the compositor's image of the screen.
class HeadlessRunner {
public:
    // Screenshots are written as NNN-NAME.png into `outputDirectory`.
    explicit HeadlessRunner(std::string outputDirectory);

    // Stops at the first command that cannot be carried out (a tap on a title
    // no visible button has, an unwritable screenshot).
    platform::ErrorOrVoid run(const HeadlessScript&);

    int screenshotCount() const { return screenshotCount_; }

    // The centre, in screen points, of the frontmost visible button with this title.
    static std::optional<platform::Point> locateButton(const std::string& title);
    // Down and up at a point, a moment apart.
    static void tap(platform::Point);
    // Tells the sandbox ad network which catalog ad it serves next.
    static platform::ErrorOrVoid chooseNextSandboxAd(const std::string& name);

private:
    platform::ErrorOrVoid perform(const HeadlessScript::Command&);
    platform::ErrorOrVoid screenshot(const std::string& name);

    std::string outputDirectory_;
    int screenshotCount_ = 0;
};

}  // namespace shell
