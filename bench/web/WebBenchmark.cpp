// The in-app browser against the sandbox's demo web (run under Xvfb when
// there is no display):
//
// - BM_TapToFirstPageFrame: real time from a tap on the banner (the finger
//   coming up; it went down 0.1 s before, when the banner starts the engine)
//   to the first composited frame (2×) whose web area shows the demo page,
//   as it begins to fade in after the 0.4 s expand; fully_shown_s is the
//   time to the frame that shows it whole, page_ready_s to the web view
//   holding the loaded page's picture. cold:1 lets the engine go
//   before each tap, cold:0 keeps it from the page before. Target: first
//   visible ≤ 0.5 s.
// - BM_FrameWithPageShown: one composited frame at 2× while the browser shows
//   a still page. Target: ≤ 4 ms.
// - BM_FirstWebViewMemory: resident memory the first web view adds, in this
//   process and in the engine's processes (reported as counters, in MiB).
// - BM_EngineWeight: proportional set size (PSS, shared pages counted once)
//   of this process and the engine's, before any page, with the browser's
//   page shown, 15 s after Done, and 15 s after ten more open/close cycles
//   (the first of which finds the engine let go: its time to first visible
//   is page_after_release_visible_s);
//   beside it the same page in a bare engine program (bare_web_page), in
//   the same run. Run it alone and first (--benchmark_filter=Weight).

#include "ads/landing/AdwickBrowserController.h"
#include "platform/core/AppContainer.h"
#include "platform/core/ProcessMemory.h"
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

// How many sampled points of the web area (below the top bar) show the
// page's blue header: fully, or at all (its blue 16 levels of 255 above
// its red, about 8 % of the way into the fade).
int headerPoints(const Image& image, bool fully)
{
    cairo_surface_t* surface = image.cairoSurface();
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int blue = 0;
    for (int y = 140; y < 200; y += 4) {
        for (int x = 20; x < 620; x += 8) {
            const unsigned char* p = data + y * stride + x * 4;
            if (fully ? p[0] > 150 && p[2] < 120 : p[0] > p[2] + 16)
                ++blue;
        }
    }
    return blue;
}

bool showsPage(const Image& image) { return headerPoints(image, true) > 100; }
bool showsPageAtAll(const Image& image) { return headerPoints(image, false) > 100; }

void closeBrowser(const std::shared_ptr<AdwickBrowserController>& browser)
{
    browser->dismissModal();
    RunLoop::main().runFor(1.0);
}

struct TapTimes {
    double pageReady = -1;
    double firstVisible = -1;
    double fullyShown = -1;
};

// A tap on the banner as the application sees one: the finger goes down
// (the banner starts the engine, as it does for an ad that opens a page),
// comes up a tenth of a second later, and the click opens the browser.
// Seconds from the finger coming up to the web view holding the loaded
// page's picture, to the first frame showing the page and to the frame
// showing it fully.
TapTimes tapToPage(Fixture& f, std::shared_ptr<AdwickBrowserController>& browser, const std::string& address)
{
    Compositor compositor(2);
    if (auto* engine = WebEngine::shared())
        engine->prestart();
    RunLoop::main().runFor(0.1);
    browser = AdwickBrowserController::create();
    auto start = Clock::now();
    browser->presentBrowserFromView(f.banner, URL::parse(address));
    TapTimes times;
    while (times.fullyShown < 0 && Clock::now() - start < std::chrono::seconds(20)) {
        RunLoop::main().runOnce(0.005);
        auto frame = compositor.renderScreen();
        double now = std::chrono::duration<double>(Clock::now() - start).count();
        auto page = browser->webView();
        if (times.pageReady < 0 && page && !page->isLoading() && page->contentGeneration() > 0)
            times.pageReady = now;
        if (times.firstVisible < 0 && showsPageAtAll(*frame))
            times.firstVisible = now;
        if (showsPage(*frame))
            times.fullyShown = now;
    }
    return times;
}

// Until the engine has let go of its context and tidied up after it, as
// between two pages far apart.
void waitForTheEngineToGo()
{
    RunLoop::main().runUntil([] { return !WebEngine::shared()->hasContext(); }, 30);
    RunLoop::main().runFor(WebEngine::compactDelaySeconds + 0.5);
}

// Argument 1: the engine was let go before each tap (the first page of a
// while); 0: the engine is still up from the page before.
void BM_TapToFirstPageFrame(benchmark::State& state)
{
    auto& f = fixture();
    bool cold = state.range(0) == 1;
    // The toolkit is up, as in the desktop application.
    WebEngine::shared();
    double fullyShown = 0;
    double pageReady = 0;
    for (auto _ : state) {
        if (cold)
            waitForTheEngineToGo();
        std::shared_ptr<AdwickBrowserController> browser;
        auto times = tapToPage(f, browser, "http://www.demo.test/?run=" + std::to_string(state.iterations()));
        state.SetIterationTime(times.firstVisible);
        fullyShown += times.fullyShown;
        pageReady += times.pageReady;
        if (times.fullyShown < 0)
            state.SkipWithError("the page never showed");
        closeBrowser(browser);
    }
    state.counters["fully_shown_s"] = benchmark::Counter(fullyShown, benchmark::Counter::kAvgIterations);
    state.counters["page_ready_s"] = benchmark::Counter(pageReady, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TapToFirstPageFrame)->ArgName("cold")->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// The resident set of this process's children (the engine's processes), in
// KiB.
double childrenKiB()
{
    double total = 0;
    for (pid_t child : ProcessMemory::childProcesses(getpid()))
        total += ProcessMemory::residentKilobytes(child);
    return total;
}

void BM_FirstWebViewMemory(benchmark::State& state)
{
    // Meaningful only as the first web view of the process: run it alone
    // (--benchmark_filter=Memory).
    auto& f = fixture();
    double before = ProcessMemory::residentKilobytes();
    double childrenBefore = childrenKiB();
    std::shared_ptr<WebView> page;
    for (auto _ : state) {
        page = WebView::create({0, 0, 320, 372});
        f.window->addSubview(page);
        page->loadRequest(URLRequest::fromString("http://www.demo.test/"));
        RunLoop::main().runUntil([&] { return page->contentGeneration() > 0 && !page->isLoading(); }, 20);
    }
    state.counters["process_MiB"] = (ProcessMemory::residentKilobytes() - before) / 1024.0;
    state.counters["engine_processes_MiB"] = (childrenKiB() - childrenBefore) / 1024.0;
    page->removeFromSuperview();
}
BENCHMARK(BM_FirstWebViewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's processes, in MiB of PSS.
double engineProcessesMiB()
{
    double total = 0;
    for (const auto& process : WebEngine::processes())
        total += ProcessMemory::proportionalKilobytes(process.pid);
    return total / 1024.0;
}

// This process and the engine's processes, in MiB of PSS.
double totalMiB() { return ProcessMemory::proportionalKilobytes(getpid()) / 1024.0 + engineProcessesMiB(); }

// The children of a process, in MiB of PSS.
double childrenMiB(pid_t pid)
{
    double total = 0;
    for (pid_t child : ProcessMemory::childProcesses(pid))
        total += ProcessMemory::proportionalKilobytes(child);
    return total / 1024.0;
}

struct BareFigures {
    double programMiB = 0;
    double engineProcessesMiB = 0;
    double loadedSeconds = -1;
};

// The bare program on the same page: its PSS and its engine processes',
// and its seconds to the end of the load.
BareFigures bareProgram(const std::string& proxy)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return {};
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
    BareFigures figures;
    figures.loadedSeconds = seconds;
    figures.programMiB = ProcessMemory::proportionalKilobytes(pid) / 1024.0;
    figures.engineProcessesMiB = childrenMiB(pid);
    close(toChild[1]);
    if (output)
        std::fclose(output);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        RunLoop::main().runUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 10);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return figures;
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
        double firstVisible = tapToPage(f, browser, "http://www.demo.test/").firstVisible;
        RunLoop::main().runUntil([] { return false; }, 2.0);
        double withPage = totalMiB();
        double engineWithPage = engineProcessesMiB();
        afterClose(browser);
        double afterDone = totalMiB();
        double visibleAfterRelease = -1;
        for (int cycle = 0; cycle < 10; ++cycle) {
            auto times = tapToPage(f, browser, "http://www.demo.test/");
            if (cycle == 0)
                visibleAfterRelease = times.firstVisible;
            browser->dismissModal();
            RunLoop::main().runFor(1.0);
        }
        RunLoop::main().runUntil([] { return false; }, 15.0);
        double afterCycles = totalMiB();
        double ownAfter = ProcessMemory::proportionalKilobytes(getpid()) / 1024.0;
        size_t processesAfter = WebEngine::processes().size();
        auto bare = bareProgram("http://" + f.server->address());
        state.counters["before_MiB"] = before;
        state.counters["page_adds_MiB"] = withPage - before;
        state.counters["page_engine_processes_MiB"] = engineWithPage;
        state.counters["after_done_15s_vs_before_MiB"] = afterDone - before;
        state.counters["after_10_cycles_15s_vs_before_MiB"] = afterCycles - before;
        state.counters["first_page_visible_s"] = firstVisible;
        state.counters["page_after_release_visible_s"] = visibleAfterRelease;
        state.counters["own_process_after_MiB"] = ownAfter;
        state.counters["engine_processes_after"] = static_cast<double>(processesAfter);
        state.counters["bare_program_MiB"] = bare.programMiB + bare.engineProcessesMiB;
        state.counters["bare_engine_processes_MiB"] = bare.engineProcessesMiB;
        state.counters["bare_program_loaded_s"] = bare.loadedSeconds;
    }
}
BENCHMARK(BM_EngineWeight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
