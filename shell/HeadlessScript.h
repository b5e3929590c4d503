#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/gfx/Point.h"

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A headless run's script: one command per line (see the shell's --help).
class HeadlessScript {
public:
    struct Command {
        enum class Kind { TapPoint, TapTitle, Drag, Wait, Type, Key, Screenshot, Log, NextAd, WaitFor, Settle, Stats, Inspector, Quit };
        Kind kind;
        platform::Point point;
        platform::Point to;
        double seconds = 0;
        std::string text;
        int line = 0;
    };

    // How long `waitfor "text" [SECONDS]` waits, in real seconds, by default and at most.
    static constexpr double defaultWaitForSeconds = 10;
    static constexpr double maximumWaitForSeconds = 600;

    // The longest wait: longer ones are surely a mistake, and would only
    // keep a run (or its recording) going for nothing.
    static constexpr double maximumWait = 3600;

    // Errors name the line: "script.txt:3: wait needs a number of seconds".
    // A UTF-8 byte-order mark at the start is skipped.
    static platform::ErrorOr<HeadlessScript> parse(std::string_view text, const std::string& name);
    static platform::ErrorOr<HeadlessScript> load(const std::string& path);
    // Taps a few sounds, opens and closes the About alert.
    static HeadlessScript demo();

    const std::vector<Command>& commands() const { return commands_; }
    // The name errors give the script ("script.txt", "demo").
    const std::string& name() const { return name_; }

private:
    std::vector<Command> commands_;
    std::string name_;
};

}  // namespace shell
