/*
 * Runs the application process from its command line to its exit. It parses the shell options,
 * chooses between a desktop window and a headless scripted run, and prepares the log, audio,
 * location simulation and output folder. It then launches the session from the bundle's main
 * interface, runs the window or the headless runner, tears down and prints a summary. Order
 * matters: the log is checked before it is set, the output folder is cleared before its default
 * log is chosen, and the clock is replaced before the script is loaded. Setup failures return 1
 * through fail; a failed run sets status 1 but still goes through teardown.
 */
#include "shell/ApplicationMain.h"

#include "platform/audio/DiskAudioOutput.h"
#include "platform/audio/SystemSoundService.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/ManualClock.h"
#include "platform/core/NumberText.h"
#include "platform/core/RunLoop.h"
#include "platform/location/LocationSimulation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/web/PhoneURLHandler.h"
#include "shell/ApplicationSession.h"
#include "shell/DesktopWindow.h"
#include "shell/HeadlessRunner.h"
#include "shell/InterfaceRegistry.h"
#include "shell/ShellOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>

namespace shell {

using namespace platform;

namespace {

int fail(const std::string& message)
{
    // Returns 1 so callers can write `return fail(...)` as their exit status.
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

ErrorOrVoid configureAudio(const ShellOptions& options, bool headless, const std::string& audioPath)
{
    std::optional<std::string> mode = options.audio;
    // A headless run with neither --audio nor TW_AUDIO records to audioPath. A window run without
    // --audio leaves the sound service unconfigured.
    if (!mode && headless && !std::getenv("TW_AUDIO"))
        mode = "disk:" + audioPath;
    if (!mode)
        return {};
    // When TW_AUDIO_PERIOD is unset, an empty string is passed to parse.
    const char* period = std::getenv("TW_AUDIO_PERIOD");
    auto configuration = SystemSoundService::Configuration::parse(*mode, period ? period : "");
    if (configuration.isError())
        return configuration.error();
    return SystemSoundService::configureShared(configuration.value());
}

// The log must be writable before anything is logged: a log silently lost
// would be worse than none.
ErrorOrVoid checkLogFile(const std::string& path)
{
    // Append mode creates a missing file without truncating an existing log. The error code is the
    // negated errno.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return Error(std::string(FileManager::errorDomain), -errno, "cannot write the log " + path + ": " + std::strerror(errno));
    std::fclose(file);
    return {};
}

bool isEarlierRunOutput(const std::string& name)
{
    // NNN-NAME.png, as the runner names screenshots.
    bool numbered = name.size() > 8 && std::isdigit(static_cast<unsigned char>(name[0])) && std::isdigit(static_cast<unsigned char>(name[1]))
        && std::isdigit(static_cast<unsigned char>(name[2])) && name[3] == '-' && name.ends_with(".png");
    // "001-start.png" qualifies. "01-x.png" fails the third-digit check, and "001-.png" is only 8
    // characters, so at least one name character is needed.
    return numbered || name == "headless.log" || name == "audio.wav";
}

// A reused output folder starts fresh: an earlier run's screenshots, log and
// recording would otherwise mix with this run's.
size_t removeEarlierRunOutput(const std::string& directory)
{
    size_t removed = 0;
    std::error_code error;
    // The error_code overloads make an unreadable or missing folder yield no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        // Only regular files with a run-output name are removed; subfolders and other files are
        // kept.
        if (entry.is_regular_file(error) && isEarlierRunOutput(name) && std::filesystem::remove(entry.path(), error))
            ++removed;
    }
    return removed;
}

std::string plural(int count, const std::string& noun) { return std::to_string(count) + " " + noun + (count == 1 ? "" : "s"); }

}  // namespace

int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
    const std::optional<std::string>& delegateClassName, const InspectorHooks& inspector)
{
    // Uses the base name of argv[0], or a fixed name when argc is 0.
    std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "tarnwick";
    // Skips the program name. When argc is 0, both ends are argv and the list is empty.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    auto parsed = ShellOptions::parse(arguments);
    if (parsed.isError())
        return fail(program + ": " + parsed.error().localizedDescription());
    ShellOptions options = parsed.value();
    if (options.help) {
        std::fputs(ShellOptions::usage(program).c_str(), stdout);
        return 0;
    }
    // Only the class name "Application" is accepted; a missing name passes.
    if (principalClassName && *principalClassName != "Application")
        return fail(program + ": no application class \"" + *principalClassName + "\"");

    // The sound output must not take over Ctrl-C and kill: the window closes
    // cleanly on them, and a headless run simply stops.
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    Log::setProcessName(program);
    if (options.bundlePath)
        Bundle::setMainBundlePath(*options.bundlePath);  // made absolute there
    if (options.location) {
        auto simulation = LocationSimulation::parse(*options.location);
        if (simulation.isError())
            return fail(program + ": --location: " + simulation.error().localizedDescription());
        LocationSimulation::setCurrent(simulation.value());
    }

    bool headless = options.mode == ShellOptions::Mode::Headless;
    if (options.mode == ShellOptions::Mode::Automatic)
        headless = !hasDisplay();
    // If the toolkit fails in Automatic mode, the run falls back to headless. Only an explicit
    // Window mode makes it an error.
    if (!headless && !DesktopWindow::initializeToolkit(&argc, &argv)) {
        if (options.mode == ShellOptions::Mode::Window)
            return fail(program + ": cannot open a window: no usable display");
        headless = true;
    }

    // Made absolute and normalized, so the audio path and the printed summary name the full
    // folder.
    std::string output = std::filesystem::absolute(options.outputDirectory).lexically_normal().string();
    std::string audioPath = FileManager::appendingPathComponent(output, "audio.wav");
    if (options.logPath) {
        if (auto writable = checkLogFile(*options.logPath); writable.isError())
            return fail(program + ": --log: " + writable.error().localizedDescription());
    }
    if (headless) {
        if (auto created = FileManager::createDirectory(output, true); created.isError())
            return fail(program + ": " + output + ": " + created.error().localizedDescription());
        // Clearing happens after the folder exists. The notice is printed only when at least one
        // file was removed.
        if (size_t removed = removeEarlierRunOutput(output))
            std::printf("Removed %zu file(s) of an earlier run from %s\n", removed, output.c_str());
        // The default log lives in the output folder. It is chosen after clearing, so an earlier
        // headless.log has already been deleted.
        if (!options.logPath)
            options.logPath = FileManager::appendingPathComponent(output, "headless.log");
    }
    if (options.logPath)
        Log::setFile(*options.logPath);
    if (auto configured = configureAudio(options, headless, audioPath); configured.isError())
        return fail(program + ": --audio: " + configured.error().localizedDescription());
    if (options.inspectPath) {
        if (!inspector.recordToFile)
            return fail(program + ": --inspect: this program has no ad inspector");
        if (auto recording = inspector.recordToFile(*options.inspectPath); recording.isError())
            return fail(program + ": --inspect: " + recording.error().localizedDescription());
    }

    std::optional<HeadlessScript> script;
    if (headless) {
        // Virtual time starts now, so the log's dates are today's plus the
        // time the script let pass.
        if (options.virtualTime)
            Clock::setShared(std::make_shared<ManualClock>(Clock::shared().now()));
        if (options.scriptPath) {
            auto loaded = HeadlessScript::load(*options.scriptPath);
            if (loaded.isError())
                return fail(program + ": " + loaded.error().localizedDescription());
            script = std::move(loaded.value());
        } else {
            script = HeadlessScript::demo();
        }
    } else {
        // The scale is applied only for a window; headless runs keep the screen's own.
        Screen::mainScreen().setScale(options.scale);
    }

    // Addresses the application opens outside itself go to the phone's own apps.
    Application::shared().setSystemURLHandler(PhoneURLHandler::create());

    auto interfacePath = ApplicationSession::mainInterfacePath(Bundle::main());
    // Without a main interface there is nothing to launch, so the run ends here.
    if (!interfacePath)
        return fail(program + ": no main interface file in " + Bundle::main().bundlePath());
    auto session = ApplicationSession::launch(*interfacePath, InterfaceRegistry::shared(), delegateClassName);
    if (session.isError())
        return fail(program + ": " + session.error().localizedDescription());

    int status = 0;
    int screenshots = 0;
    if (headless) {
        HeadlessRunner runner(output);
        runner.setSoundService(&SystemSoundService::shared());
        runner.setInspector(inspector);
        // A failed run does not return at once: teardown, sound flush and the summary still
        // happen.
        if (auto ran = runner.run(*script); ran.isError()) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), ran.error().localizedDescription().c_str());
            status = 1;
        }
        screenshots = runner.screenshotCount();
    } else {
        std::string title = Bundle::main().stringForInfoKey("CFBundleDisplayName").value_or(program);
        DesktopWindow window(title, options.scale);
        window.setInspector(inspector);
        window.run();
    }

    // The session is released first, then pending run-loop work is drained, then the sound is
    // flushed, so the recording holds everything played.
    session.value().reset();
    RunLoop::main().runUntilIdle();
    auto& sound = SystemSoundService::shared();
    sound.flush();
    // The summary names only what was written.
    if (headless)
        std::printf("Headless run: %s in %s\n", plural(screenshots, "screenshot").c_str(), output.c_str());
    if (headless && options.logPath) {
        auto attributes = FileManager::attributesOfItem(*options.logPath);
        // A log that is missing or empty is not announced.
        if (attributes && attributes->size > 0)
            std::printf("Log: %s\n", options.logPath->c_str());
    }
    // The audio line is printed only when the output goes to disk. Seconds are frames divided by
    // the sample rate: 96000 frames at 48000 Hz prints "2.0".
    if (auto* disk = dynamic_cast<const DiskAudioOutput*>(&sound.output())) {
        if (disk->framesInFile() > 0)
            std::printf("Audio played: %s (%s s)\n", disk->path().c_str(),
                        NumberText::fixed(double(disk->framesInFile()) / disk->format().sampleRate, 1).c_str());
        else
            std::printf("Audio: no sound played (%s holds none)\n", disk->path().c_str());
    }
    return status;
}

}  // namespace shell
