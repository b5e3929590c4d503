#include "shell/HeadlessRunner.h"

#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/NumberText.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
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
    return "(" + NumberText::fixed(point.x, 0) + ", " + NumberText::fixed(point.y, 0) + ")";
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
