#pragma once

#include "ManualClockScope.h"

#include "platform/core/ManualClock.h"
#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>

namespace testing_ui {

// Every UI test runs on a manual clock with a fresh application.
class UITest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Lets clock time pass, firing timers at their own moments.
    void advance(double seconds);

    testing_support::ManualClockScope clockScope;
    std::shared_ptr<platform::ManualClock> clock = clockScope.pointer();
};

// A view that draws a rounded panel with a dot, so pictures show where it
// went; counts its drawings to show the cache at work.
class SketchView : public platform::View {
public:
    SketchView(const platform::Rect& frame, platform::Color panel, platform::Color dot, bool dotOnLeft);
    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;

    int drawCount = 0;

private:
    platform::Color panel_, dot_;
    bool dotOnLeft_;
};

}  // namespace testing_ui
