/*
 * Resets the shared application around each UI test and drains the main run loop on both sides. It
 * also draws a test view whose panel, dot and bar show in pictures which side its dot is on.
 */
#include "UITestSupport.h"

#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Application.h"

namespace testing_ui {

using namespace platform;

void UITest::SetUp()
{
    Application::shared().resetForTesting();
    RunLoop::main().runUntilIdle();
}

void UITest::TearDown()
{
    RunLoop::main().runUntilIdle();
    Application::shared().resetForTesting();
}

void UITest::advance(double seconds) { RunLoop::main().runFor(seconds); }

SketchView::SketchView(const Rect& frame, Color panel, Color dot, bool dotOnLeft)
    : View(frame), panel_(panel), dot_(dot), dotOnLeft_(dotOnLeft)
{
}

void SketchView::drawRect(GraphicsContext& context, const Rect&)
{
    ++drawCount;
    Rect b = bounds();
    context.setFillColor(panel_);
    context.beginPath();
    context.addRoundedRect(b.inset(2, 2), 8);
    context.fillPath();
    // The dot's diameter leaves 8 points above and below it: a view 20 high gets a dot of 4 at
    // minY + 8.
    float d = b.height() - 16;
    context.setFillColor(dot_);
    context.beginPath();
    context.addEllipseInRect({dotOnLeft_ ? b.minX() + 10 : b.maxX() - 10 - d, b.minY() + 8, d, d});
    context.fillPath();
    context.setFillColor(Color::white());
    context.fillRect({dotOnLeft_ ? b.minX() + 20 + d : b.minX() + 14, b.midY() - 3, b.width() * 0.5f, 6});
}

}  // namespace testing_ui
