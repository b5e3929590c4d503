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
        enum class Kind { TapPoint, TapTitle, Drag, Wait, Type, Key, Screenshot, Log, NextAd, Quit };
        Kind kind;
        platform::Point point;
        platform::Point to;
        double seconds = 0;
        std::string text;
        int line = 0;
    };

    // Errors name the line: "script.txt:3: wait needs a number of seconds".
    static platform::ErrorOr<HeadlessScript> parse(std::string_view text, const std::string& name);
    static platform::ErrorOr<HeadlessScript> load(const std::string& path);
    // Taps a few sounds, opens and closes the About alert.
    static HeadlessScript demo();

    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

}  // namespace shell
