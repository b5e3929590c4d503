// The in-app browser against the sandbox's demo web (run under Xvfb when
// there is no display):
//
// - BM_TapToFirstPageFrame: real time from a tap on the banner to the first
//   composited frame (2×) whose web area shows the demo page's content. It
//   includes the expand (0.4 s) and the start of the fade-in; the page loads
//   meanwhile.
// - BM_FrameWithPageShown: one composited frame at 2× while the browser shows
//   a still page. Target: ≤ 4 ms.
// - BM_FirstWebViewMemory: resident memory the first web view adds, in this
//   process and in the engine's processes (reported as counters, in MiB).
// - BM_EngineWeight: proportional set size (PSS, shared pages counted once)
//   of this process and the engine's, before any page, with the browser's
//   page shown, 15 s after Done, and 15 s after ten more open/close cycles;
//   beside it the same page in a bare engine program (bare_web_page), in
//   the same run. Run it alone and first (--benchmark_filter=Weight).

#include "ads/landing/AdwickBrowserController.h"
#include "platform/core/AppContainer.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/net/SandboxMode.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "sandbox/SandboxServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    std::unique_ptr<sandbox::SandboxServer> server;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> banner;
    std::string container;

    Fixture()
    {
        container = (std::filesystem::temp_directory_path() / ("tw-web-bench-" + std::to_string(getpid()))).string();
        setenv("TW_CONTAINER_DIR", container.c_str(), 1);
        server = sandbox::SandboxServer::start({});
        if (server)
            SandboxMode::setProxyAddress(server->address());
        window = Window::create(Screen::mainScreen().bounds());
        auto root = View::create(Screen::mainScreen().applicationFrame());
        root->setBackgroundColor(Color::fromWhite(0.85f));
        window->addSubview(root);
        banner = View::create({0, 412, 320, 48});
        banner->setBackgroundColor(Color(0.2f, 0.4f, 0.8f, 1));
        root->addSubview(banner);
        window->makeKeyAndVisible();
    }
    ~Fixture()
    {
        if (server)
            server->stop();
        std::error_code ignored;
        std::filesystem::remove_all(container, ignored);
    }
};

Fixture& fixture()
{
    static Fixture* shared = new Fixture;
    return *shared;
}

// Whether the web area (below the top bar) holds the page's blue header.
bool showsPage(const Image& image)
{
    cairo_surface_t* surface = image.cairoSurface();
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int blue = 0;
    for (int y = 140; y < 200; y += 4) {
        for (int x = 20; x < 620; x += 8) {
            const unsigned char* p = data + y * stride + x * 4;
            if (p[0] > 150 && p[2] < 120)
                ++blue;
        }
    }
    return blue > 100;
}

void closeBrowser(const std::shared_ptr<AdwickBrowserController>& browser)
{
    browser->dismissModal();
    RunLoop::main().runFor(1.0);
}

void BM_TapToFirstPageFrame(benchmark::State& state)
{
    auto& f = fixture();
    Compositor compositor(2);
    for (auto _ : state) {
        auto browser = AdwickBrowserController::create();
        auto start = Clock::now();
        browser->presentBrowserFromView(f.banner, URL::parse("http://www.demo.test/?run=" + std::to_string(state.iterations())));
        bool shown = false;
        while (!shown && Clock::now() - start < std::chrono::seconds(20)) {
            RunLoop::main().runOnce(0.005);
            shown = showsPage(*compositor.renderScreen());
        }
        auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        if (!shown)
            state.SkipWithError("the page never showed");
        closeBrowser(browser);
    }
}
BENCHMARK(BM_TapToFirstPageFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrameWithPageShown(benchmark::State& state)
{
    auto& f = fixture();
    auto browser = AdwickBrowserController::create();
    browser->presentBrowserFromView(f.banner, URL::parse("http://www.demo.test/"));
    Compositor compositor(2);
    RunLoop::main().runUntil([&] { return !browser->webView()->isLoading() && showsPage(*compositor.renderScreen()); }, 20);
    RunLoop::main().runFor(1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(compositor.renderScreen());
    closeBrowser(browser);
}
BENCHMARK(BM_FrameWithPageShown)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Resident set of a process, in KiB.
double residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    }
    return 0;
}

// The resident set of this process's children (the engine's processes).
double childrenKiB()
{
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid())
            total += residentKiB(std::stoi(name));
    }
    return total;
}

void BM_FirstWebViewMemory(benchmark::State& state)
{
    // Meaningful only as the first web view of the process: run it alone
    // (--benchmark_filter=Memory).
    auto& f = fixture();
    double before = residentKiB(getpid());
    double childrenBefore = childrenKiB();
    std::shared_ptr<WebView> page;
    for (auto _ : state) {
        page = WebView::create({0, 0, 320, 372});
        f.window->addSubview(page);
        page->loadRequest(URLRequest::fromString("http://www.demo.test/"));
        RunLoop::main().runUntil([&] { return page->contentGeneration() > 0 && !page->isLoading(); }, 20);
    }
    state.counters["process_MiB"] = (residentKiB(getpid()) - before) / 1024.0;
    state.counters["engine_processes_MiB"] = (childrenKiB() - childrenBefore) / 1024.0;
    page->removeFromSuperview();
}
BENCHMARK(BM_FirstWebViewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Proportional set size of a process, in KiB (0 when it is gone).
double proportionalKiB(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0)
            return std::strtod(line.c_str() + 4, nullptr);
    }
    return 0;
}

// This process and the engine's processes, in MiB of PSS.
double totalMiB()
{
    double total = proportionalKiB(getpid());
    for (const auto& process : WebEngine::processes())
        total += proportionalKiB(process.pid);
    return total / 1024.0;
}

// A process and its children, in MiB of PSS.
double treeMiB(pid_t pid)
{
    double total = proportionalKiB(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;)
            total += proportionalKiB(child);
    }
    return total / 1024.0;
}

// Opens the browser on the demo page and waits until it is shown; the
// seconds it took.
double openBrowser(Fixture& f, std::shared_ptr<AdwickBrowserController>& browser)
{
    Compositor compositor(2);
    browser = AdwickBrowserController::create();
    auto start = Clock::now();
    browser->presentBrowserFromView(f.banner, URL::parse("http://www.demo.test/"));
    while (!showsPage(*compositor.renderScreen()) && Clock::now() - start < std::chrono::seconds(20))
        RunLoop::main().runOnce(0.005);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bare program on the same page: its PSS with its engine processes and
// its seconds to the end of the load.
std::pair<double, double> bareProgram(const std::string& proxy)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return {0, 0};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(BARE_WEB_PAGE, BARE_WEB_PAGE, proxy.c_str(), "http://www.demo.test/", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    FILE* output = fdopen(fromChild[0], "r");
    double seconds = 0;
    if (!output || std::fscanf(output, "loaded %lf", &seconds) != 1)
        seconds = -1;
    // Settled as ours is when measured.
    RunLoop::main().runUntil([] { return false; }, 2.0);
    double size = treeMiB(pid);
    close(toChild[1]);
    if (output)
        std::fclose(output);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        RunLoop::main().runUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 10);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return {size, seconds};
}

void BM_EngineWeight(benchmark::State& state)
{
    auto& f = fixture();
    // Past Done the page lingers 10 s, then the engine lets go of its
    // context a few seconds later.
    auto afterClose = [](const std::shared_ptr<AdwickBrowserController>& browser) {
        browser->dismissModal();
        RunLoop::main().runUntil([] { return false; }, 15.0);
    };
    // The toolkit is up before the first page, as in the desktop application
    // whose window it draws; only the engine's context is not.
    WebEngine::shared();
    RunLoop::main().runUntil([] { return false; }, 1.0);
    for (auto _ : state) {
        double before = totalMiB();
        std::shared_ptr<AdwickBrowserController> browser;
        double firstShown = openBrowser(f, browser);
        RunLoop::main().runUntil([] { return false; }, 2.0);
        double withPage = totalMiB();
        afterClose(browser);
        double afterDone = totalMiB();
        for (int cycle = 0; cycle < 10; ++cycle) {
            openBrowser(f, browser);
            browser->dismissModal();
            RunLoop::main().runFor(1.0);
        }
        RunLoop::main().runUntil([] { return false; }, 15.0);
        double afterCycles = totalMiB();
        double ownAfter = proportionalKiB(getpid()) / 1024.0;
        size_t processesAfter = WebEngine::processes().size();
        auto [bare, bareSeconds] = bareProgram("http://" + f.server->address());
        state.counters["before_MiB"] = before;
        state.counters["page_adds_MiB"] = withPage - before;
        state.counters["after_done_15s_vs_before_MiB"] = afterDone - before;
        state.counters["after_10_cycles_15s_vs_before_MiB"] = afterCycles - before;
        state.counters["first_page_shown_s"] = firstShown;
        state.counters["own_process_after_MiB"] = ownAfter;
        state.counters["engine_processes_after"] = static_cast<double>(processesAfter);
        state.counters["bare_program_MiB"] = bare;
        state.counters["bare_program_loaded_s"] = bareSeconds;
    }
}
BENCHMARK(BM_EngineWeight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
