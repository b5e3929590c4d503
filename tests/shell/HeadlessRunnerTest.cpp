#include "ManualClockScope.h"
#include "SandboxScope.h"
#include "platform/core/Clock.h"
#include "platform/core/FileManager.h"
#include "platform/core/ManualClock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBar.h"
#include "shell/HeadlessRunner.h"
#include "TemporaryDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class HeadlessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        window_ = Window::create({ 0, 0, 320, 480 });
        button_ = Button::create(Button::Type::RoundedRect, { 20, 100, 120, 40 });
        button_->setTitle("Press me");
        button_->addTarget(ControlEvent::TouchUpInside, [this](Control&) { ++presses_; });
        searchBar_ = SearchBar::create({ 0, 20, 320, 44 });
        window_->addSubview(button_);
        window_->addSubview(searchBar_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override
    {
        Keyboard::shared().resetForTesting();
        window_.reset();
        Application::shared().resetForTesting();
    }

    platform::ErrorOrVoid play(std::string_view text)
    {
        auto script = shell::HeadlessScript::parse(text, "test");
        EXPECT_FALSE(script.isError());
        return runner_.run(script.value());
    }

    testing_support::ManualClockScope clockScope_;
    std::shared_ptr<ManualClock> clock_ = clockScope_.pointer();
    testing_support::TemporaryDirectory directory_;
    shell::HeadlessRunner runner_ { directory_.path() };
    std::shared_ptr<Window> window_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<SearchBar> searchBar_;
    int presses_ = 0;
};

}  // namespace

TEST_F(HeadlessRunnerTest, TapsByTitleAndPointTypesAndNumbersScreenshots)
{
    double start = clock_->now();
    auto played = play("tap \"Press me\"\ntap 80 120\nwait 1.5\nscreenshot one\ntap 160 42\nwait 0.5\ntype \"pizza\"\nkey BackSpace\nscreenshot two\nquit\nscreenshot never\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(presses_, 2);
    EXPECT_EQ(searchBar_->text(), "pizz");
    EXPECT_GE(clock_->now() - start, 2.0);
    EXPECT_EQ(runner_.screenshotCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(directory_.file("001-one.png")));
    EXPECT_TRUE(std::filesystem::exists(directory_.file("002-two.png")));
    EXPECT_FALSE(std::filesystem::exists(directory_.file("003-never.png")));
}

TEST_F(HeadlessRunnerTest, ATitleNobodyShowsStopsTheRun)
{
    button_->setHidden(true);
    auto played = play("wait 0.1\ntap \"Press me\"\nscreenshot after\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(played.error().localizedDescription(), "script line 2: no visible button titled \"Press me\"");
    EXPECT_EQ(runner_.screenshotCount(), 0);
    EXPECT_EQ(presses_, 0);
}

TEST_F(HeadlessRunnerTest, NextAdTellsTheSandboxWhichAdComesNext)
{
    {
        platform::SandboxMode::setProxyAddress(std::nullopt);
        auto played = play("nextad 07\n");
        ASSERT_TRUE(played.isError());
        EXPECT_EQ(played.error().localizedDescription(),
                  "script line 1: nextad needs the sandbox ad network (TARNWICK_SANDBOX is not set)");
    }
    testing_support::SandboxScope sandbox;
    auto played = play("nextad 07\n");
    ASSERT_FALSE(played.isError()) << played.error().description();
    EXPECT_EQ(sandbox.server().catalog().pendingName(), "07-url-banner");

    played = play("log \"before\"\nnextad 99-teleport-nowhere\nscreenshot never\n");
    ASSERT_TRUE(played.isError());
    EXPECT_EQ(played.error().localizedDescription(),
              "script line 2: nextad: no ad named \"99-teleport-nowhere\" in the catalog");
    EXPECT_EQ(runner_.screenshotCount(), 0);
    EXPECT_EQ(sandbox.server().catalog().pendingName(), "07-url-banner") << "a refused name changes nothing";
}
