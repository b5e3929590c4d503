/*
 * Tests GraphicsContext, a drawing layer over Cairo. Arc geometry is read back as flattened Cairo
 * paths, and pixel results are sampled from images made with makeImage. The cases cover save and
 * restore scoping, transforms at scales 1 and 2, fills, strokes, caps, gradient extensions and
 * image stretching. They also check that bad geometry leaves Cairo in a working state, that a
 * caller's cairo_t is wrapped and restored, and that takeImage ends its context.
 */
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace platform;

namespace {

constexpr double pi = std::numbers::pi;

// The path as flattened points, read back from Cairo in user space.
std::vector<Point> flattenedPath(GraphicsContext& context)
{
    std::vector<Point> points;
    cairo_path_t* path = cairo_copy_path_flat(context.cairo());
    // Each Cairo path element is a header followed by its points, and header.length counts both,
    // so stepping by it visits each element. A flattened path has only move, line and close
    // elements, and each of the first two carries exactly one point, at i + 1.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        if (path->data[i].header.type != CAIRO_PATH_CLOSE_PATH)
            points.emplace_back(float(path->data[i + 1].point.x), float(path->data[i + 1].point.y));
    }
    // The path copy belongs to the caller and must be freed here.
    cairo_path_destroy(path);
    return points;
}

std::unique_ptr<GraphicsContext> canvas(float width = 20, float height = 20, float scale = 1)
{
    // The default canvas is 20×20 points at scale 1.
    return GraphicsContext::createImageContext(Size(width, height), scale);
}

}  // namespace

TEST(GraphicsContextTest, ArcToPointTangentPoints)
{
    struct Case {
        const char* name;
        Point start, p1, p2;
        double radius;
        Point firstTangent, secondTangent, center;
    };
    // s is √3, used for the 60° corner.
    const double s = std::sqrt(3.0);
    const Case cases[] = {
        {"right angle, turning down", {0, 0}, {10, 0}, {10, 10}, 5, {5, 0}, {10, 5}, {5, 5}},
        {"right angle, turning up", {0, 10}, {10, 10}, {10, 0}, 4, {6, 10}, {10, 6}, {6, 6}},
        {"bevel corner", {0.5f, 7.5f}, {0.5f, 38.5f}, {7.5f, 38.5f}, 7, {0.5f, 31.5f}, {7.5f, 38.5f}, {7.5f, 31.5f}},
        // A 60° corner: tangent points lie r/tan(30°) = r·√3 from it.
        {"sharp corner", {0, 0}, {10, 0}, {float(10 - 5), float(5 * s)}, 1, {float(10 - s), 0},
         {float(10 - s / 2), float(1.5)}, {float(10 - s), 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = canvas();
        context->moveTo(c.start);
        context->addArcToPoint(c.p1, c.p2, c.radius);
        auto points = flattenedPath(*context);
        // points[0] is the start and points[1] is where the joining line meets the arc. The
        // tolerance of 4e-3 sits just above 1/256 ≈ 0.0039.
        ASSERT_GE(points.size(), 3u);  // Cairo keeps path points to 1/256
        EXPECT_NEAR(points[1].x, c.firstTangent.x, 4e-3);
        EXPECT_NEAR(points[1].y, c.firstTangent.y, 4e-3);
        EXPECT_NEAR(points.back().x, c.secondTangent.x, 4e-3);
        EXPECT_NEAR(points.back().y, c.secondTangent.y, 4e-3);
        // Every point of the arc lies on the circle around the expected centre.
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_NEAR(points[i].distanceTo(c.center), c.radius, 0.02) << "point " << i;
    }

    // Straight and degenerate corners add a line to the corner point.
    for (auto [p2, radius] : {std::pair(Point(20, 0), 5.0), std::pair(Point(10, 10), 0.0)}) {
        auto context = canvas();
        context->moveTo({0, 0});
        context->addArcToPoint({10, 0}, p2, radius);
        // A collinear p2 or a zero radius reduces the call to a line to p1.
        EXPECT_EQ(context->currentPoint(), Point(10, 0));
    }
    // Without a current point there is nothing to be tangent to.
    auto context = canvas();
    context->addArcToPoint({10, 0}, {10, 10}, 5);
    EXPECT_FALSE(context->currentPoint());
}

TEST(GraphicsContextTest, ArcDirectionFollowsTheClockwiseFlag)
{
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise);
        auto context = canvas();
        // In y-down space angle 0 is (15, 10) and π/2 is (10, 15), so both directions share their
        // end points and differ only in the route taken.
        context->addArc({10, 10}, 5, 0, pi / 2, clockwise);
        auto points = flattenedPath(*context);
        ASSERT_GE(points.size(), 2u);
        EXPECT_NEAR(points.front().x, 15, 1e-4);
        EXPECT_NEAR(points.back().y, 15, 1e-4);
        float minX = points.front().x;
        for (Point p : points)
            minX = std::min(minX, p.x);
        // Increasing angles take the short quarter through the lower right;
        // the flag takes the long way round through the left.
        if (clockwise)
            EXPECT_NEAR(minX, 5, 0.05);
        else
            EXPECT_GE(minX, 10 - 1e-4);
    }
    // A line joins an existing current point to the arc's start.
    auto context = canvas();
    context->moveTo({0, 0});
    // The arc starts at angle π, point (5, 10), joined by a line from (0, 0). It ends at 3π/2,
    // point (10, 5).
    context->addArc({10, 10}, 5, pi, 3 * pi / 2, false);
    auto points = flattenedPath(*context);
    EXPECT_EQ(points[1], Point(5, 10));
    EXPECT_NEAR(points.back().y, 5, 1e-4);
}

TEST(GraphicsContextTest, SaveRestoreKeepsStateButNotThePath)
{
    auto context = canvas();
    context->setFillColor(Color(1, 0, 0));
    context->setLineWidth(3);
    {
        GraphicsStateSaver saver(*context);
        context->setFillColor(Color(0, 1, 0));
        context->setLineWidth(7);
        context->translate(5, 5);
        context->clipToRect(Rect(0, 0, 2, 2));
        context->setAlpha(0.5f);
        // (1, 1) in the translated space is (6, 6) in device space, and that device point is what
        // survives the restore.
        context->moveTo({1, 1});
        EXPECT_EQ(context->currentTransform(), AffineTransform::makeTranslation(5, 5));
        EXPECT_EQ(context->clipBoundingBox(), Rect(0, 0, 2, 2));
    }
    EXPECT_EQ(context->fillColor(), Color(1, 0, 0));
    EXPECT_EQ(context->lineWidth(), 3);
    EXPECT_TRUE(context->currentTransform().isIdentity());
    EXPECT_EQ(context->clipBoundingBox(), Rect(0, 0, 20, 20));
    // The half alpha set inside the saved scope is undone, so fills are fully opaque red again.
    EXPECT_EQ(context->effectiveFillColor(), Color(1, 0, 0));
    EXPECT_EQ(context->currentPoint(), Point(6, 6));  // the path survives, in the restored space
    // A restore with no open save is ignored; the fill still comes out red.
    context->restore();  // unbalanced: ignored
    context->fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(context->makeImage()->pixelAt(10, 10), Color(1, 0, 0));
}

TEST(GraphicsContextTest, TransformsPlaceDrawingInPointsAtEveryScale)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto context = canvas(40, 40, scale);
        EXPECT_EQ(context->size(), Size(40, 40));
        context->translate(20, 10);
        context->rotate(pi / 2);  // +x now points down the screen
        // Point (5, 0) is scaled to (10, 0), rotated to (0, 10), then translated to (20, 20).
        context->scaleBy(2, 1);
        EXPECT_EQ(context->currentTransform().apply(Point(5, 0)).x, 20);
        EXPECT_NEAR(context->currentTransform().apply(Point(5, 0)).y, 20, 1e-5);
        context->setFillColor(Color(0, 0, 1));
        // The x span 0…5 scales to 0…10 and the y span 0…3 stays. Rotation then maps x to down and
        // y to left, and the translation places the result at x 17…20, y 10…20.
        context->fillRect(Rect(0, 0, 5, 3));  // lands on x 17…20, y 10…20
        auto image = context->makeImage();
        EXPECT_EQ(image->pixelWidth(), int(40 * scale));
        EXPECT_EQ(image->pixelAt(int(18.5f * scale), int(15 * scale)), Color(0, 0, 1));
        EXPECT_EQ(image->pixelAt(int(21 * scale), int(15 * scale)), Color::clear());
        EXPECT_EQ(image->pixelAt(int(18.5f * scale), int(21 * scale)), Color::clear());
    }
}

TEST(GraphicsContextTest, FillStrokeAndColours)
{
    auto context = canvas();
    context->setFillColor(Color(2, -1, 0, 1));  // clamped when drawn
    context->addRect(Rect(0, 0, 10, 10));
    context->fillPath();
    EXPECT_FALSE(context->currentPoint());  // filling consumes the path
    context->setStrokeColor(Color(0, 0, 1));
    context->setLineWidth(2);
    // The radius becomes 3, half the 6-point width. The 2-point stroke centred on x = 12 covers
    // pixels 11 to 13, leaving the interior at 15 empty.
    context->addRoundedRect(Rect(12, 2, 6, 16), 100);  // radius limited to half the short side
    context->strokePath();
    context->setAlpha(0.5f);
    context->setFillColor(Color::white());
    // White at 0.5 alpha over transparent pixels leaves alpha 0.5.
    context->fillRect(Rect(0, 15, 5, 5));
    context->clearRect(Rect(0, 0, 2, 2));
    auto image = context->makeImage();
    EXPECT_EQ(image->pixelAt(5, 5), Color(1, 0, 0));
    EXPECT_EQ(image->pixelAt(1, 1), Color::clear());
    EXPECT_EQ(image->pixelAt(12, 10), Color(0, 0, 1));  // left side of the stroked outline
    EXPECT_EQ(image->pixelAt(15, 10), Color::clear());
    EXPECT_NEAR(image->pixelAt(2, 17).alpha, 0.5f, 0.01f);
}

TEST(GraphicsContextTest, LineCapsReachPastTheEnds)
{
    for (auto [cap, pastTheEnd] : {std::pair(LineCap::Butt, false), std::pair(LineCap::Round, true),
                                   std::pair(LineCap::Square, true)}) {
        auto context = canvas();
        context->setLineWidth(6);
        // With a width of 6, round and square caps reach 3 points past x = 15, covering pixel 16.
        // A butt cap stops at 15.
        context->setLineCap(cap);
        context->moveTo({5, 10});
        context->addLineTo({15, 10});
        context->strokePath();
        auto image = context->makeImage();
        EXPECT_EQ(image->pixelAt(10, 10).alpha, 1);
        EXPECT_EQ(image->pixelAt(16, 10).alpha > 0.5f, pastTheEnd) << int(cap);
    }
}

TEST(GraphicsContextTest, LinearGradientStopsAndExtensions)
{
    // Stops are supplied out of order; the gradient sorts them by location.
    Gradient gradient({{1, Color(0, 0, 1)}, {0, Color(1, 0, 0)}, {0.5f, Color(0, 1, 0)}});  // sorted on creation
    ASSERT_EQ(gradient.stops().front().location, 0);
    struct Case {
        Gradient::Extension extension;
        bool paintsBefore, paintsAfter;
    };
    const Case cases[] = {
        {{false, false}, false, false},
        {{true, false}, true, false},
        {{false, true}, false, true},
        {{true, true}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extension.beforeStart << c.extension.afterEnd);
        auto context = canvas(100, 4);
        context->drawLinearGradient(gradient, Point(25, 0), Point(75, 0), c.extension);
        auto image = context->makeImage();
        // Before the start at x = 25 the first stop, red, is repeated; after the end at x = 75 the
        // last stop, blue, is repeated. A disabled extension leaves those pixels clear.
        EXPECT_EQ(image->pixelAt(10, 2), c.paintsBefore ? Color(1, 0, 0) : Color::clear());
        EXPECT_EQ(image->pixelAt(90, 2), c.paintsAfter ? Color(0, 0, 1) : Color::clear());
        Color middle = image->pixelAt(50, 2);
        EXPECT_GT(middle.green, 0.95f);
        Color quarter = image->pixelAt(37, 2);
        // x = 37 is about a quarter along, halfway between the red and green stops, so red and
        // green come out about equal.
        EXPECT_NEAR(quarter.red, quarter.green, 0.1f);
    }
    // The gradient respects the clip and leaves the caller's path alone.
    auto context = canvas(100, 4);
    context->moveTo({1, 1});
    context->clipToRect(Rect(0, 0, 50, 4));
    context->drawLinearGradient(gradient, Point(0, 0), Point(100, 0), {true, true});
    EXPECT_EQ(context->currentPoint(), Point(1, 1));
    // The clip covers only x < 50, so the gradient does not reach pixel 75.
    EXPECT_EQ(context->makeImage()->pixelAt(75, 2), Color::clear());
}

TEST(GraphicsContextTest, ImagesStretchUprightOrFlipped)
{
    // Top half red, bottom half blue.
    auto source = canvas(2, 2);
    source->setFillColor(Color(1, 0, 0));
    source->fillRect(Rect(0, 0, 2, 1));
    source->setFillColor(Color(0, 0, 1));
    source->fillRect(Rect(0, 1, 2, 1));
    auto image = source->makeImage();

    auto context = canvas(40, 40);
    context->drawImage(*image, Rect(0, 0, 20, 40));
    // The flipped copy puts blue at the top and red at the bottom.
    context->drawImageFlipped(*image, Rect(20, 0, 20, 40));
    auto result = context->makeImage();
    EXPECT_EQ(result->pixelAt(10, 2), Color(1, 0, 0));
    EXPECT_EQ(result->pixelAt(10, 37), Color(0, 0, 1));
    EXPECT_EQ(result->pixelAt(30, 2), Color(0, 0, 1));
    EXPECT_EQ(result->pixelAt(30, 37), Color(1, 0, 0));

    // A 2× image is drawn at its size in points.
    auto retina = Image::filled(8, 8, Color(0, 1, 0), 2);
    auto small = canvas(10, 10);
    // 8×8 pixels at scale 2 is 4×4 points, so drawn at (1, 1) it covers points 1 to 5: pixel 4 is
    // green and pixel 5 is clear.
    small->drawImage(*retina, Point(1, 1));
    auto drawn = small->makeImage();
    EXPECT_EQ(drawn->pixelAt(4, 4), Color(0, 1, 0));
    EXPECT_EQ(drawn->pixelAt(5, 5), Color::clear());
}

TEST(GraphicsContextTest, BadInputDrawsNothingAndNeverCrashes)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (Size size : {Size(0, 10), Size(-5, -5), Size(nan, 3), Size(inf, 1)}) {
        auto context = GraphicsContext::createImageContext(size, 2);
        context->fillRect(Rect(0, 0, 10, 10));
        // Zero, negative, NaN and infinite sizes make no image and fail PNG encoding.
        EXPECT_EQ(context->makeImage(), nullptr);
        EXPECT_TRUE(context->encodePNG().isError());
    }
    auto huge = GraphicsContext::createImageContext(Size(1e9f, 1), 1);
    // A side larger than the limit is cut down to maximumPixelSide.
    EXPECT_EQ(huge->makeImage()->pixelWidth(), GraphicsContext::maximumPixelSide);

    auto context = canvas();
    context->setFillColor(Color(1, 0, 0));
    context->scaleBy(0, 1);  // singular: nothing draws until restored
    context->fillRect(Rect(0, 0, 20, 20));
    context->rotate(nan);
    context->moveTo({nan, 1});
    context->addLineTo({inf, 0});
    context->addArc({1, 1}, -4, 0, 1, false);
    context->addArcToPoint({nan, 0}, {1, 1}, 3);
    context->addRoundedRect(Rect(0, 0, -10, 5), nan);
    // The inputs here are an empty gradient, then one whose start and end coincide.
    context->drawLinearGradient(Gradient(), Point(), Point(1, 1));
    context->drawLinearGradient(Gradient::between(Color::black(), Color::white()), Point(3, 3), Point(3, 3));
    context->drawImage(*Image::filled(0, 0, Color::black()), Rect(0, 0, 5, 5));
    context->drawImage(*Image::filled(2, 2, Color::black()), Rect(0, 0, -5, nan));
    context->fillPath();
    context->strokePath();
    EXPECT_EQ(context->makeImage()->pixelAt(10, 10), Color::clear());
    // None of the bad calls above may leave Cairo in an error state.
    EXPECT_EQ(cairo_status(context->cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GraphicsContextTest, WrapsAnExistingCairoContext)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    {
        // cr is already scaled by 2, so after the translate the 5-point square covers device
        // pixels 10 to 20.
        auto context = GraphicsContext::createForCairo(cr, Size(10, 10), 2);
        context->translate(5, 0);
        context->save();  // left open: the wrapper balances it
        context->setFillColor(Color(0, 1, 0));
        context->fillRect(Rect(0, 0, 5, 5));
        // A context wrapping a caller's cairo_t does not make images of its own.
        EXPECT_EQ(context->makeImage(), nullptr);
    }
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // Destroying the wrapper undoes both its translate and the save left open, returning cr to its
    // own scale-2 matrix.
    EXPECT_EQ(matrix.x0, 0);  // the caller's state is back as it was
    auto image = Image::adoptSurface(surface, 2);
    EXPECT_EQ(image->pixelAt(15, 5), Color(0, 1, 0));
    EXPECT_EQ(image->pixelAt(5, 5), Color::clear());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(GraphicsContextTest, TakeImageHandsOverThePixelsAndLeavesAnEmptyContext)
{
    auto context = GraphicsContext::createImageContext(Size(10, 10), 2);
    context->save();  // left open: taking the image ends the context anyway
    context->setFillColor(Color(1, 0, 0));
    context->fillRect(Rect(0, 0, 5, 10));
    auto image = context->takeImage();
    ASSERT_TRUE(image);
    // Ten points at scale 2 give 20 pixels. Red covers points 0 to 5, which is pixels 0 to 10.
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelAt(4, 4), Color(1, 0, 0));
    EXPECT_EQ(image->pixelAt(14, 4), Color::clear());

    // The image is immutable: later drawing goes nowhere.
    context->setFillColor(Color(0, 0, 1));
    context->fillRect(Rect(0, 0, 10, 10));
    context->restore();
    EXPECT_EQ(image->pixelAt(14, 4), Color::clear());
    // After takeImage the context has zero size and yields no further images.
    EXPECT_EQ(context->size(), Size());
    EXPECT_EQ(context->makeImage(), nullptr);
    EXPECT_EQ(context->takeImage(), nullptr);

    // A context with an empty size has no pixels to hand over.
    EXPECT_EQ(GraphicsContext::createImageContext(Size(0, 10))->takeImage(), nullptr);
}
