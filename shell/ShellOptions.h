/*
 * Holds the shell's command line after parsing; parse fills it from the arguments and usage
 * produces the help text. An empty optional means the option was not given, and Automatic means
 * neither --window nor --headless was.
 */
#pragma once

#include "platform/core/ErrorOr.h"

#include <optional>
#include <string>
#include <vector>

namespace shell {

// The command line of the application, as the shell reads it.
struct ShellOptions {
    enum class Mode { Automatic, Window, Headless };

    Mode mode = Mode::Automatic;
    float scale = 2;
    std::optional<std::string> scriptPath;
    std::string outputDirectory = "tarnwick-headless";
    std::optional<std::string> audio;
    std::optional<std::string> location;
    std::optional<std::string> bundlePath;
    std::optional<std::string> logPath;
    std::optional<std::string> inspectPath;
    bool virtualTime = false;
    bool help = false;

    static platform::ErrorOr<ShellOptions> parse(const std::vector<std::string>& arguments);
    static std::string usage(const std::string& programName);
};

}  // namespace shell
