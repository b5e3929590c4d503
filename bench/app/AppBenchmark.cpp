// Start-up and touch costs of the sound board.
//
// BM_ProcessStartToFirstFrame: the real program, headless, from spawning it to
// its exit right after writing its first screenshot (process start, loading
// the interface file, registering 24 sounds, the first composite at 2x, PNG
// encoding, teardown): an upper bound of start to first composited frame.
// Target: under 150 ms.
//
// BM_LaunchToFirstFrame: the same inside one process, without the process
// start and PNG: load the interface, finish launching, composite the screen.
//
// BM_TouchToPlay: a tap on a sound button, from the touch's arrival at the
// application to the play request handed to the mixer (the rest of the way
// to the device is the audio service's own latency benchmark).

#include "app/Classes/TarnwickSBInterfaceClasses.h"
#include "platform/audio/SystemSoundService.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/controls/Button.h"
#include "shell/ApplicationSession.h"
#include "shell/InterfaceRegistry.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace platform;

namespace {

std::string resources() { return std::string(TW_SOURCE_DIR) + "/app/resources"; }

void setUpOnce()
{
    static bool done = [] {
        Bundle::setMainBundlePath(resources());
        registerTarnwickSBInterfaceClasses(shell::InterfaceRegistry::shared());
        SystemSoundService::Configuration configuration;
        configuration.mode = SystemSoundService::Mode::Dummy;
        (void)SystemSoundService::configureShared(configuration);
        return true;
    }();
    (void)done;
}

void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    auto directory = std::filesystem::temp_directory_path() / ("tw-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::string script = (directory / "first.txt").string();
    (void)FileManager::writeAtomically(script, std::string_view("screenshot first\nquit\n"));
    std::string output = (directory / "out").string();
    std::string audio = "disk:" + (directory / "audio.wav").string();
    std::string bundle = resources();
    const char* argv[] = { TARNWICK_BINARY, "--headless", "--virtual-time", "--bundle", bundle.c_str(), "--script", script.c_str(), "--output", output.c_str(),
        "--audio", audio.c_str(), "--log", "/dev/null", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    setUpOnce();
    for (auto _ : state) {
        auto session = shell::ApplicationSession::launch(resources() + "/MainWindow.json", shell::InterfaceRegistry::shared());
        if (session.isError()) {
            state.SkipWithError(session.error().description().c_str());
            break;
        }
        benchmark::DoNotOptimize(Compositor(2).renderScreen());
        state.PauseTiming();
        session.value().reset();
        Application::shared().resetForTesting();
        RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TouchToPlay(benchmark::State& state)
{
    setUpOnce();
    auto session = shell::ApplicationSession::launch(resources() + "/MainWindow.json", shell::InterfaceRegistry::shared());
    if (session.isError()) {
        state.SkipWithError(session.error().description().c_str());
        return;
    }
    auto button = session.value()->interface().object<Button>("bButton");
    Rect bounds = button->bounds();
    Point centre = button->transformToScreen().apply(Point(bounds.midX(), bounds.midY()));
    for (auto _ : state) {
        Application::shared().handleTouch(TouchPhase::Began, centre);
        Application::shared().handleTouch(TouchPhase::Ended, centre);
        state.PauseTiming();
        RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    session.value().reset();
    Application::shared().resetForTesting();
}
BENCHMARK(BM_TouchToPlay)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

}  // namespace
