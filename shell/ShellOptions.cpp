/*
 * Turns the shell's argument list into ShellOptions and supplies its help text. parse walks the
 * arguments once, and each option takes its value from the argument after it. It returns the first
 * problem as an error in one fixed domain with code -1, and a later repeat of an option overwrites
 * the earlier one. usage only formats text and reads no state.
 */
#include "shell/ShellOptions.h"

namespace shell {

using platform::Error;

static Error optionError(const std::string& message) { return Error("ShellOptionsErrorDomain", -1, message); }

// Only options are expected here: a program name left in arguments would be reported as an unknown
// option. --help does not stop the walk, so an invalid option after it still yields an error.
platform::ErrorOr<ShellOptions> ShellOptions::parse(const std::vector<std::string>& arguments)
{
    ShellOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the next argument whatever it looks like, so "--script --headless" takes
        // "--headless" as the file; it returns nullopt only at the end of the list, and then
        // leaves i unchanged.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // Stores the value into the option's field and reports whether there was one; an empty
        // string is accepted here, unlike for --output and --inspect.
        auto needs = [&](std::optional<std::string>& into) -> bool {
            into = value();
            return into.has_value();
        };
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--headless") {
            options.mode = Mode::Headless;
        } else if (option == "--window") {
            options.mode = Mode::Window;
        } else if (option == "--virtual-time") {
            options.virtualTime = true;
        } else if (option == "--scale") {
            auto scale = value();
            // A missing value is nullopt, which equals neither text, so it falls to the same error
            // as "3".
            if (scale == "1" || scale == "2")
                options.scale = *scale == "1" ? 1 : 2;
            else
                return optionError("--scale takes 1 or 2");
        } else if (option == "--script") {
            if (!needs(options.scriptPath))
                return optionError("--script needs a file");
        } else if (option == "--output") {
            auto directory = value();
            // An empty directory is refused; otherwise the given directory replaces the default
            // "tarnwick-headless".
            if (!directory || directory->empty())
                return optionError("--output needs a directory");
            options.outputDirectory = *directory;
        } else if (option == "--audio") {
            if (!needs(options.audio))
                return optionError("--audio needs device, dummy or disk:PATH");
        } else if (option == "--location") {
            if (!needs(options.location))
                return optionError("--location needs a simulation such as 48.8584,2.2945");
        } else if (option == "--bundle") {
            if (!needs(options.bundlePath))
                return optionError("--bundle needs a directory");
        } else if (option == "--inspect") {
            // The empty check runs only after needs succeeded, so the dereference always has a
            // value.
            if (!needs(options.inspectPath) || options.inspectPath->empty())
                return optionError("--inspect needs a file");
        } else if (option == "--log") {
            if (!needs(options.logPath))
                return optionError("--log needs a file");
        } else {
            // Any other argument, including a bare value with no option before it, ends the parse
            // with an error.
            return optionError("unknown option \"" + option + "\" (try --help)");
        }
    }
    return options;
}

std::string ShellOptions::usage(const std::string& programName)
{
    // The raw string continues the first line, so the result begins "Usage: NAME [OPTION]..."; the
    // environment variables it names are not read in this file.
    return "Usage: " + programName + R"( [OPTION]...
Runs the application on a 320 x 480-point phone screen: in a desktop window
when a display is available, otherwise headless.

Display:
  --window            open a desktop window (fails without a display)
  --headless          run without a window, playing a script
  --scale 1|2         window pixels per point (default 2)

Headless mode:
  --script FILE       the script to play (default: a short demo)
  --output DIR        where numbered screenshots (NNN-NAME.png), the log
                      (headless.log) and the audio (audio.wav) go (default:
                      tarnwick-headless); those files of an earlier run in
                      DIR are removed first
  --virtual-time      waits advance a simulated clock, starting now, instantly
                      instead of passing in real time

  The audio file is written as the run goes, valid at every moment; the run
  lets what is playing finish at the end, and keeps at most 10 s of silence
  after the last sound. SIGINT or SIGTERM stop the run, keeping what was
  written. At the end the run lists the files it wrote.

  A script has one command per line; '#' starts a comment:
    tap X Y             touch and release at a point (screen points)
    tap "Title"         touch the visible button or table row with that title
    drag X1 Y1 X2 Y2    press, move in steps, release
    wait SECONDS        let time pass with the application running (at most 3600)
    type "text"         type on the keyboard, to the first responder
    key NAME            press Return or BackSpace
    screenshot [NAME]   write NNN-NAME.png (screen at 2x)
    log "message"       write a line to the log
    nextad ID           the sandbox serves its catalog ad ID next
                        (e.g. 07-url-banner, or just 07)
    waitfor "TEXT" [S]  wait up to S real seconds (10) for a log line with TEXT
    settle [S]          wait up to S real seconds (10) until no load or work is in flight
    stats               log the resident memory and the live objects of each kind
    inspector open|close  open or close the ad inspector panel
    quit                stop here

Services:
  --audio MODE        device (default in a window), dummy, or disk:PATH
                      (default when headless: disk:DIR/audio.wav)
  --location WHERE    simulated location: off, denied, LAT,LON[,ACCURACY]
                      or fixes separated by ';'
  --bundle DIR        the application's resources folder
  --log FILE          also append the system log to FILE (headless default:
                      DIR/headless.log); an unwritable FILE is an error
  --inspect FILE      write the ad client's inspector events to FILE as JSON
                      lines, each line as it happens (F12 in the window, or
                      the script's inspector command, opens the panel)
  -h, --help          show this help

Environment: TARNWICK_SANDBOX=host:port sends the ad network's traffic to a
local sandbox server; TW_AUDIO and TW_AUDIO_PERIOD configure the sound
output when --audio is not given.
)";
}

}  // namespace shell
