#include "ReferenceImage.h"
#include "UITestSupport.h"

#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/DrawingBudget.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <numbers>

using namespace platform;
using namespace testing_ui;

namespace {

class CompositorTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = Window::create(Screen::mainScreen().bounds());
        window->setBackgroundColor(Color::fromWhite(0.92f));
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Image> screenshot() { return Compositor(2).renderScreen(); }

    std::shared_ptr<Window> window;
};

}  // namespace

// A banner swaps its ad the way the ad controller does it: inside a 0.7 s
// block with a cached flip from the right, the new ad view goes in and the
// old one goes out.
TEST_F(CompositorTest, FlipTransitionBetweenTwoAdViews)
{
    auto banner = View::create({0, 412, 320, 48});
    banner->setBackgroundColor(Color::clear());
    window->addSubview(banner);
    auto oldAd = std::make_shared<SketchView>(banner->bounds(), Color(0.16f, 0.36f, 0.75f), Color(1, 0.85f, 0.2f), true);
    banner->addSubview(oldAd);
    auto newAd = std::make_shared<SketchView>(banner->bounds(), Color(0.85f, 0.35f, 0.1f), Color(0.1f, 0.1f, 0.1f), false);

    std::vector<std::string> stops;
    View::beginAnimations("newAdwickAd", oldAd);
    View::setAnimationDuration(0.7);
    View::setAnimationTransition(ViewAnimationTransition::FlipFromRight, banner, true);
    View::setAnimationDidStopSelector([&](const std::string& id, bool finished, const std::any& context) {
        auto retired = std::any_cast<std::shared_ptr<SketchView>>(context);
        stops.push_back(id + (finished ? " finished" : " cut"));
        retired->removeFromSuperview();
    });
    banner->addSubview(newAd);
    oldAd->removeFromSuperview();
    View::commitAnimations();

    struct Frame {
        double at;
        const char* name;
    } frames[] = {{0, "flip-0.00"}, {0.2, "flip-0.20"}, {0.35, "flip-0.35"}, {0.5, "flip-0.50"}, {0.7, "flip-0.70"}};
    double now = 0;
    for (const auto& frame : frames) {
        advance(frame.at - now);
        now = frame.at;
        EXPECT_TRUE(matchesReference(*screenshot(), frame.name)) << frame.at;
    }
    EXPECT_EQ(stops, std::vector<std::string> {"newAdwickAd finished"});
    EXPECT_EQ(banner->subviews(), std::vector<std::shared_ptr<View>> {newAd});
    EXPECT_EQ(newAd->drawCount, 1) << "drawing is cached";
}

TEST_F(CompositorTest, PresentationValuesOpacityClippingAndPerspective)
{
    Application::shared().setStatusBarHidden(true);
    auto clipper = View::create({20, 20, 120, 120});
    clipper->setBackgroundColor(Color(0.2f, 0.6f, 0.3f));
    clipper->setClipsToBounds(true);
    auto overhang = View::create({60, 60, 120, 120});
    overhang->setBackgroundColor(Color(0.9f, 0.2f, 0.2f));
    clipper->addSubview(overhang);
    window->addSubview(clipper);

    // Half-transparent parent: its overlapping children blend as one picture.
    auto faded = View::create({180, 20, 120, 120});
    faded->setAlpha(0.5f);
    auto a = View::create({0, 0, 80, 80});
    a->setBackgroundColor(Color(0, 0, 0.8f));
    auto b = View::create({40, 40, 80, 80});
    b->setBackgroundColor(Color(0.8f, 0.6f, 0));
    faded->addSubview(a);
    faded->addSubview(b);
    window->addSubview(faded);

    auto rotated = std::make_shared<SketchView>(Rect {40, 200, 240, 60}, Color(0.3f, 0.3f, 0.35f), Color(0.4f, 0.8f, 1), true);
    rotated->setTransform(AffineTransform::makeRotation(std::numbers::pi / 12));
    window->addSubview(rotated);

    // A layer turned about its vertical axis in perspective, mid-animation:
    // the model says flat, the presentation says 60 degrees.
    auto turned = std::make_shared<SketchView>(Rect {40, 320, 240, 80}, Color(0.55f, 0.2f, 0.6f), Color(1, 1, 1), false);
    window->addSubview(turned);
    auto turn = BasicAnimation::create("transform", Transform3D::identity(),
        Transform3D::makeRotation(std::numbers::pi * 2 / 3, 0, 1, 0).concatenated(Transform3D::makePerspective(400)));
    turn->setDuration(2);
    turned->layer().addAnimation(turn, "turn");
    advance(1);

    EXPECT_TRUE(matchesReference(*screenshot(), "scene"));
    EXPECT_EQ(turned->layer().model().transform, Transform3D::identity());
}

TEST_F(CompositorTest, RenderInContextDrawsTheLayerTreeInItsOwnSpace)
{
    auto banner = std::make_shared<SketchView>(Rect {0, 412, 320, 48}, Color(0.16f, 0.36f, 0.75f), Color(1, 0.85f, 0.2f), true);
    banner->setAlpha(0.3f);  // a picture of the layer ignores its own opacity and place
    window->addSubview(banner);
    auto context = GraphicsContext::createImageContext(banner->bounds().size, 2);
    banner->layer().renderInContext(*context);
    auto picture = context->makeImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 640);
    Color dot = picture->pixelAt(2 * 26, 2 * 24);
    EXPECT_NEAR(dot.red, 1, 0.02);
    EXPECT_NEAR(dot.alpha, 1, 0.02);
    EXPECT_FALSE(Compositor::isAnimating(Application::shared().windows(), clock->now()));
}

// Perspective is drawn straight onto an image target's pixels, and through
// an intermediate picture onto anything else (a window's surface); both
// must show the same thing, inside a clipped, half-transparent parent too.
TEST_F(CompositorTest, PerspectiveDrawsTheSameOnAnImageAndOnAnyOtherTarget)
{
    auto parent = View::create({0, 0, 300, 160});
    parent->setBackgroundColor(Color(0.9f, 0.9f, 0.8f));
    // A clipping frame away from the origin puts the group's pixels at an offset.
    auto frame = View::create({30, 15, 250, 135});
    frame->setClipsToBounds(true);
    parent->addSubview(frame);
    auto faded = View::create({-10, -5, 260, 140});
    faded->setAlpha(0.6f);
    faded->setBackgroundColor(Color(0.2f, 0.3f, 0.9f));
    frame->addSubview(faded);
    auto turned = std::make_shared<SketchView>(Rect {20, 20, 200, 90}, Color(0.9f, 0.5f, 0.2f), Color(0.1f, 0.7f, 0.3f), true);
    turned->setAlpha(0.8f);
    faded->addSubview(turned);
    turned->layer().setTransform(
        Transform3D::makeRotation(std::numbers::pi / 3, 0.2f, 1, 0).concatenated(Transform3D::makePerspective(300)));

    auto direct = GraphicsContext::createImageContext(parent->bounds().size, 2);
    Compositor::renderView(*direct, *parent, clock->now());
    auto onImage = direct->takeImage();

    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    cairo_scale(cr, 2, 2);
    {
        auto wrapped = GraphicsContext::createForCairo(cr, parent->bounds().size, 2);
        Compositor::renderView(*wrapped, *parent, clock->now());
    }
    cairo_destroy(cr);
    auto replay = GraphicsContext::createImageContext(parent->bounds().size, 2);
    cairo_save(replay->cairo());
    cairo_identity_matrix(replay->cairo());
    cairo_set_source_surface(replay->cairo(), recording, 0, 0);
    cairo_paint(replay->cairo());
    cairo_restore(replay->cairo());
    cairo_surface_destroy(recording);
    auto elsewhere = replay->takeImage();

    ASSERT_TRUE(onImage && elsewhere);
    int worst = 0;
    for (int y = 0; y < onImage->pixelHeight(); ++y) {
        for (int x = 0; x < onImage->pixelWidth(); ++x) {
            Color a = onImage->pixelAt(x, y), b = elsewhere->pixelAt(x, y);
            for (float d : {a.red - b.red, a.green - b.green, a.blue - b.blue, a.alpha - b.alpha})
                worst = std::max(worst, int(std::lround(std::fabs(d) * 255)));
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_NE(onImage->pixelAt(2 * 120, 2 * 75), Color(0.9f, 0.9f, 0.8f)) << "the turned layer shows";
}

namespace {

// Blue everywhere, with a red square at a fixed place of its own bounds.
class MarkedView : public View {
public:
    MarkedView(const Rect& frame, Rect mark) : View(frame), mark_(mark) {}
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        ++drawCount;
        context.setFillColor(Color(0, 0, 1));
        context.fillRect(bounds());
        context.setFillColor(Color(1, 0, 0));
        context.fillRect(mark_);
    }
    int drawCount = 0;

private:
    Rect mark_;
};

bool isRed(Color c) { return c.red > 0.9f && c.green < 0.1f && c.blue < 0.1f; }
bool isBlue(Color c) { return c.blue > 0.9f && c.red < 0.1f && c.green < 0.1f; }

}  // namespace

// A view of eight thousand points a side keeps a picture of the part that
// reaches the screen only, draws it where the whole would have been, and
// draws again when another part comes into view.
TEST_F(CompositorTest, AHugeViewKeepsAPictureOfWhatCanBeSeenOnly)
{
    auto huge = std::make_shared<MarkedView>(Rect {-3000, -2000, 8000, 8000}, Rect {3100, 2100, 50, 50});
    window->addSubview(huge);
    auto shot = screenshot();
    const auto& picture = huge->layer().contents();
    ASSERT_TRUE(picture);
    EXPECT_LE(picture->pixelWidth(), 640);
    EXPECT_LE(picture->pixelHeight(), 960);
    EXPECT_TRUE(isRed(shot->pixelAt(2 * 125, 2 * 125)));
    EXPECT_TRUE(isBlue(shot->pixelAt(2 * 90, 2 * 90)));
    EXPECT_TRUE(isBlue(shot->pixelAt(2 * 300, 2 * 400)));
    EXPECT_EQ(huge->drawCount, 1);
    screenshot();
    EXPECT_EQ(huge->drawCount, 1) << "what is seen is cached";

    // Moved up and left by 50 points: the square is at (50, 50) now.
    huge->setCenter(huge->center().translated(-50, -50));
    shot = screenshot();
    EXPECT_EQ(huge->drawCount, 2);
    EXPECT_TRUE(isRed(shot->pixelAt(2 * 75, 2 * 75)));
    EXPECT_TRUE(isBlue(shot->pixelAt(2 * 125, 2 * 125)));
    EXPECT_TRUE(isBlue(shot->pixelAt(2 * 319, 2 * 479)));

    // Ordinary views keep their whole picture however little is seen.
    auto ordinary = std::make_shared<MarkedView>(Rect {300, 460, 200, 200}, Rect {0, 0, 10, 10});
    window->addSubview(ordinary);
    screenshot();
    ASSERT_TRUE(ordinary->layer().contents());
    EXPECT_EQ(ordinary->layer().contents()->pixelWidth(), 400);
    EXPECT_TRUE(ordinary->layer().contentsRect().isNull());
}

// Pictures below a view with a budget are charged to it: those that do not
// fit are not kept (the view shows its background), the bytes come back when
// a picture goes, and another view then gets its picture.
TEST_F(CompositorTest, ADrawingBudgetBoundsTheCachedPicturesOfATree)
{
    auto root = View::create({0, 0, 320, 480});
    constexpr size_t onePicture = 100 * 2 * 100 * 2 * 4;
    root->setDrawingBudget(DrawingBudget::create(3 * onePicture));
    window->addSubview(root);
    std::vector<std::shared_ptr<MarkedView>> views;
    for (int i = 0; i < 5; ++i) {
        views.push_back(std::make_shared<MarkedView>(Rect {10.0f + 60 * i, 10.0f + 60 * i, 100, 100}, Rect {0, 0, 1, 1}));
        (i < 2 ? root : views[0])->addSubview(views.back());  // charged through more than one level
    }
    auto countPictures = [&] {
        return std::count_if(views.begin(), views.end(), [](const auto& v) { return v->layer().contents() != nullptr; });
    };
    screenshot();
    auto budget = root->drawingBudget();
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget, views[4]->drawingBudget());
    EXPECT_EQ(countPictures(), 3);
    EXPECT_EQ(budget->used(), 3 * onePicture);
    EXPECT_GE(budget->refusals(), 2u);

    ASSERT_TRUE(views[2]->layer().contents());
    views[2]->removeFromSuperview();  // its picture is released when it goes away
    auto gone = views[2];
    views.erase(views.begin() + 2);
    gone.reset();
    EXPECT_EQ(budget->used(), 2 * onePicture);
    screenshot();
    EXPECT_EQ(countPictures(), 3) << "a refused view is asked again at the next frame";
    EXPECT_LE(budget->peak(), budget->limit());
}

// With no time to spare, a tree draws one new picture a frame: the rest wait
// for the frames that follow (each run-loop turn ends one), keep any picture
// they had meanwhile, and all of them are drawn in the end.
TEST_F(CompositorTest, ATreeOutOfDrawingTimeDrawsTheRestInTheNextFrames)
{
    auto root = View::create({0, 0, 320, 480});
    root->setDrawingBudget(DrawingBudget::create(64 * 1024 * 1024, 0));
    window->addSubview(root);
    std::vector<std::shared_ptr<MarkedView>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_shared<MarkedView>(Rect {10.0f + 100 * i, 10, 90, 90}, Rect {0, 0, 1, 1}));
        root->addSubview(views.back());
    }
    auto drawn = [&] {
        return std::count_if(views.begin(), views.end(), [](const auto& v) { return v->drawCount > 0; });
    };
    screenshot();
    EXPECT_EQ(drawn(), 1);
    screenshot();
    EXPECT_EQ(drawn(), 1) << "the same frame until the run loop turns";
    RunLoop::main().runUntilIdle();
    screenshot();
    EXPECT_EQ(drawn(), 2);
    RunLoop::main().runUntilIdle();
    screenshot();
    EXPECT_EQ(drawn(), 3);

    RunLoop::main().runUntilIdle();
    views[1]->setNeedsDisplay();
    views[2]->setNeedsDisplay();
    screenshot();
    EXPECT_EQ(views[1]->drawCount, 2);
    EXPECT_EQ(views[2]->drawCount, 1);
    EXPECT_TRUE(views[2]->layer().contents()) << "an old picture stays while its view waits";
    RunLoop::main().runUntilIdle();
    screenshot();
    EXPECT_EQ(views[2]->drawCount, 2);
}
