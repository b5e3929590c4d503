/*
 * Implements the fixture helpers. Setup resets the shared keyboard and opens a full-screen white
 * key window, and the gestures feed touch phases straight to the application. Reference matching
 * is pointed at this suite's image directory.
 */
#include "ControlsTestSupport.h"

#include "ReferenceImages.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/Keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace testing_controls {

using namespace platform;

void ControlsTest::SetUp()
{
    UITest::SetUp();
    // The keyboard is reset in both SetUp and TearDown, so its state never carries from one test
    // into the next.
    Keyboard::shared().resetForTesting();
    window = Window::create(Screen::mainScreen().bounds());
    window->setBackgroundColor(Color::white());
    window->makeKeyAndVisible();
}

void ControlsTest::TearDown()
{
    Keyboard::shared().resetForTesting();
    window.reset();
    UITest::TearDown();
}

void ControlsTest::touchDown(Point p) { Application::shared().handleTouch(TouchPhase::Began, p); }

void ControlsTest::touchMove(Point p) { Application::shared().handleTouch(TouchPhase::Moved, p); }

void ControlsTest::touchUp(Point p) { Application::shared().handleTouch(TouchPhase::Ended, p); }

void ControlsTest::tap(Point p)
{
    touchDown(p);
    touchUp(p);
}

void ControlsTest::drag(Point from, Point to, int steps, double interval, bool lift)
{
    touchDown(from);
    // Each step first advances the clock by `interval`, then moves to fraction i/steps of the way,
    // so the last move lands exactly on `to`. For example, 5 steps from x 250 to 150 visit 230,
    // 210, 190, 170 and 150.
    for (int i = 1; i <= steps; ++i) {
        advance(interval);
        float t = float(i) / float(steps);
        touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    // With `lift` false the finger stays down, so a test can inspect the state or wait before
    // releasing.
    if (lift)
        touchUp(to);
}

// Passing no target view converts the bounds centre into the screen points the touch helpers take.
Point ControlsTest::centerOnScreen(const View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }

testing::AssertionResult matchesReference(const Image& image, const std::string& name, int tolerance)
{
    return testing_support::matchesReference(image, "tests/ui-controls/reference", name, tolerance);
}

}  // namespace testing_controls
