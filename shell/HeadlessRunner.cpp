#include "shell/HeadlessRunner.h"

#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/URL.h"
#include "platform/gfx/Image.h"
#include "platform/net/SandboxMode.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PanelButton.h"
#include "shell/KeyboardInput.h"

#include <cstdio>
#include <functional>

namespace shell {

using namespace platform;

namespace {

// How long a scripted finger rests on the glass, and the steps of a drag.
constexpr double tapHold = 0.05;
constexpr int dragSteps = 8;
constexpr double dragStepInterval = 1.0 / 60;

std::string describe(Point point)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.0f, %.0f)", point.x, point.y);
    return text;
}

// Push buttons and the buttons of alerts and sheets answer to their titles.
std::optional<std::string> titleOf(View& view)
{
    if (auto* button = dynamic_cast<Button*>(&view))
        return button->currentTitle();
    if (auto* button = dynamic_cast<PanelButton*>(&view))
        return button->title();
    return std::nullopt;
}

std::shared_ptr<View> findButton(View& view, const std::string& title)
{
    if (view.isHidden() || view.alpha() <= 0.01f)
        return nullptr;
    // Front to back: the last subview is on top.
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findButton(**it, title))
            return found;
    }
    if (titleOf(view) == title)
        return view.sharedView();
    return nullptr;
}

}  // namespace

HeadlessRunner::HeadlessRunner(std::string outputDirectory) : outputDirectory_(std::move(outputDirectory)) {}

std::optional<Point> HeadlessRunner::locateButton(const std::string& title)
{
    auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto button = findButton(**it, title)) {
            Rect bounds = button->bounds();
            return button->transformToScreen().apply(Point(bounds.midX(), bounds.midY()));
        }
    }
    return std::nullopt;
}

void HeadlessRunner::tap(Point point)
{
    auto& application = Application::shared();
    application.handleTouch(TouchPhase::Began, point);
    RunLoop::main().runFor(tapHold);
    application.handleTouch(TouchPhase::Ended, point);
    RunLoop::main().runUntilIdle();
}

namespace {

// Collects one control answer of the sandbox.
struct ControlAnswer final : URLConnectionDelegate {
    void didReceiveResponse(URLConnection&, const URLResponse& response) override { status = response.statusCode(); }
    void didReceiveData(URLConnection&, std::string_view bytes) override
    {
        if (body.size() < 4096)
            body.append(bytes.substr(0, 4096 - body.size()));
    }
    void didFinishLoading(URLConnection&) override { done = true; }
    void didFailWithError(URLConnection&, const Error& failure) override
    {
        error = failure.localizedDescription();
        done = true;
    }

    int status = 0;
    std::string body;
    std::optional<std::string> error;
    bool done = false;
};

}  // namespace

ErrorOrVoid HeadlessRunner::chooseNextSandboxAd(const std::string& name)
{
    constexpr const char* domain = "HeadlessRunnerErrorDomain";
    auto address = SandboxMode::proxyAddress();
    if (!address)
        return Error(domain, -1, "nextad needs the sandbox ad network (TARNWICK_SANDBOX is not set)");
    auto url = URL::parse("http://" + *address + "/_sandbox/next-ad?ad=" + URL::percentEscape(name, URL::allowedInQueryComponent()));
    if (!url)
        return Error(domain, -1, "nextad: the sandbox address " + *address + " is not usable");
    URLRequest request(*url);
    request.setHTTPMethod("POST");
    auto answer = std::make_shared<ControlAnswer>();
    auto connection = URLConnection::create(std::move(request), answer);
    // Real seconds: the sandbox answers at once, whatever the script's clock does.
    bool answered = RunLoop::main().runUntil([&] { return answer->done; }, 10.0);
    if (!answered) {
        connection->cancel();
        return Error(domain, -1, "nextad: the sandbox did not answer");
    }
    if (answer->error)
        return Error(domain, -1, "nextad: " + *answer->error);
    if (answer->status != 200) {
        std::string reason = answer->body;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        return Error(domain, -1, "nextad: " + reason);
    }
    return {};
}

ErrorOrVoid HeadlessRunner::run(const HeadlessScript& script)
{
    if (auto created = FileManager::createDirectory(outputDirectory_, true); created.isError())
        return created.error();
    RunLoop::main().runUntilIdle();
    for (const auto& command : script.commands()) {
        if (command.kind == HeadlessScript::Command::Kind::Quit) {
            Log::write("headless: quit");
            break;
        }
        if (auto done = perform(command); done.isError())
            return Error(done.error().domain(), done.error().code(), "script line " + std::to_string(command.line) + ": " + done.error().localizedDescription());
    }
    return {};
}

ErrorOrVoid HeadlessRunner::perform(const HeadlessScript::Command& command)
{
    using Kind = HeadlessScript::Command::Kind;
    auto& loop = RunLoop::main();
    switch (command.kind) {
    case Kind::TapPoint:
        Log::write("headless: tap " + describe(command.point));
        tap(command.point);
        return {};
    case Kind::TapTitle: {
        auto point = locateButton(command.text);
        if (!point)
            return Error("HeadlessRunnerErrorDomain", -1, "no visible button titled \"" + command.text + "\"");
        Log::write("headless: tap \"" + command.text + "\" at " + describe(*point));
        tap(*point);
        return {};
    }
    case Kind::Drag: {
        Log::write("headless: drag " + describe(command.point) + " to " + describe(command.to));
        auto& application = Application::shared();
        application.handleTouch(TouchPhase::Began, command.point);
        for (int step = 1; step <= dragSteps; ++step) {
            loop.runFor(dragStepInterval);
            float t = static_cast<float>(step) / dragSteps;
            application.handleTouch(TouchPhase::Moved, { command.point.x + (command.to.x - command.point.x) * t, command.point.y + (command.to.y - command.point.y) * t });
        }
        application.handleTouch(TouchPhase::Ended, command.to);
        loop.runUntilIdle();
        return {};
    }
    case Kind::Wait:
        loop.runFor(command.seconds);
        return {};
    case Kind::Type:
        Log::write("headless: type \"" + command.text + "\"");
        if (!KeyboardInput::insertText(command.text))
            Log::write("headless: nothing takes typing now");
        loop.runUntilIdle();
        return {};
    case Kind::Key:
        Log::write("headless: key " + command.text);
        if (!KeyboardInput::pressKey(command.text))
            Log::write("headless: nothing takes typing now");
        loop.runUntilIdle();
        return {};
    case Kind::Screenshot:
        return screenshot(command.text);
    case Kind::NextAd:
        Log::write("headless: nextad " + command.text);
        return chooseNextSandboxAd(command.text);
    case Kind::Log:
        Log::write("headless: " + command.text);
        return {};
    case Kind::Quit:
        return {};
    }
    return {};
}

ErrorOrVoid HeadlessRunner::screenshot(const std::string& name)
{
    RunLoop::main().runUntilIdle();
    auto image = Compositor(2).renderScreen();
    auto png = image->encodePNG();
    if (png.isError())
        return png.error();
    char number[16];
    std::snprintf(number, sizeof number, "%03d", ++screenshotCount_);
    std::string path = FileManager::appendingPathComponent(outputDirectory_, std::string(number) + "-" + name + ".png");
    if (auto written = FileManager::writeAtomically(path, std::span<const uint8_t>(png.value())); written.isError())
        return written.error();
    Log::write("headless: screenshot " + path);
    return {};
}

}  // namespace shell
