#pragma once

#include "UITestSupport.h"

#include "platform/gfx/Image.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace testing_controls {

// A UI test with a key window that fills the screen and a keyboard that
// starts down.
class ControlsTest : public testing_ui::UITest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Finger gestures in screen points.
    void touchDown(platform::Point);
    void touchMove(platform::Point);
    void touchUp(platform::Point);
    void tap(platform::Point);
    // Moves the finger from `from` to `to` in `steps` moves, `interval` seconds apart.
    void drag(platform::Point from, platform::Point to, int steps, double interval, bool lift = true);
    // The centre of a view in screen points.
    static platform::Point centerOnScreen(const platform::View&);

    std::shared_ptr<platform::Window> window;
};

// Compares a rendering with tests/ui-controls/reference/<name>.png, each
// channel within `tolerance` of 255. TW_UPDATE_REFERENCES=1 rewrites the
// reference; a mismatch writes <name>.actual.png next to the test binary.
testing::AssertionResult matchesReference(const platform::Image&, const std::string& name, int tolerance = 12);

}  // namespace testing_controls
