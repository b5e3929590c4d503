#include "ControlsTestSupport.h"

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
    for (int i = 1; i <= steps; ++i) {
        advance(interval);
        float t = float(i) / float(steps);
        touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    if (lift)
        touchUp(to);
}

Point ControlsTest::centerOnScreen(const View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }

namespace {

std::string referencePath(const std::string& name)
{
    const char* root = std::getenv("TW_SOURCE_DIR");
    return std::string(root ? root : TW_SOURCE_DIR) + "/tests/ui-controls/reference/" + name + ".png";
}

bool save(const std::string& path, const Image& image)
{
    auto png = image.encodePNG();
    if (png.isError())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
    return bool(out);
}

int difference(Color a, Color b)
{
    float pairs[4][2] = {{a.red * a.alpha, b.red * b.alpha}, {a.green * a.alpha, b.green * b.alpha},
        {a.blue * a.alpha, b.blue * b.alpha}, {a.alpha, b.alpha}};
    int worst = 0;
    for (auto& pair : pairs)
        worst = std::max(worst, int(std::lround(std::fabs(pair[0] - pair[1]) * 255)));
    return worst;
}

}  // namespace

testing::AssertionResult matchesReference(const Image& image, const std::string& name, int tolerance)
{
    const char* update = std::getenv("TW_UPDATE_REFERENCES");
    if (update && *update && std::string(update) != "0") {
        if (!save(referencePath(name), image))
            return testing::AssertionFailure() << "cannot write " << referencePath(name);
        return testing::AssertionSuccess();
    }
    auto fail = [&](testing::AssertionResult result) {
        save(name + ".actual.png", image);
        return result << " (rendering written to " << name << ".actual.png; TW_UPDATE_REFERENCES=1 rewrites)";
    };
    auto reference = Image::fromFile(referencePath(name));
    if (reference.isError())
        return fail(testing::AssertionFailure() << "no reference " << referencePath(name));
    const auto& expected = *reference.value();
    if (expected.pixelWidth() != image.pixelWidth() || expected.pixelHeight() != image.pixelHeight())
        return fail(testing::AssertionFailure() << name << ": size differs from the reference");
    int differing = 0, worst = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            int d = difference(image.pixelAt(x, y), expected.pixelAt(x, y));
            worst = std::max(worst, d);
            differing += d > tolerance;
        }
    }
    if (differing > 0)
        return fail(testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than " << tolerance
                                                << " (worst " << worst << ")");
    return testing::AssertionSuccess();
}

}  // namespace testing_controls
