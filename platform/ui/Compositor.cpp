#include "platform/ui/Compositor.h"

#include "platform/core/Clock.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

void drawInSuperlayer(GraphicsContext&, View&, double time);
void drawLayerContent(GraphicsContext&, View&, const LayerProperties&, double time, bool withTransition);

// Paints what is drawn inside it at the given opacity as one picture, so
// overlapping subviews do not show through each other.
class OpacityGroup {
public:
    OpacityGroup(GraphicsContext& context, float opacity) : context_(context), active_(opacity < 1), opacity_(opacity)
    {
        if (active_)
            cairo_push_group(context_.cairo());
    }
    ~OpacityGroup()
    {
        if (!active_)
            return;
        cairo_t* cr = context_.cairo();
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, std::clamp(double(opacity_), 0.0, 1.0));
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    OpacityGroup(const OpacityGroup&) = delete;
    OpacityGroup& operator=(const OpacityGroup&) = delete;

private:
    GraphicsContext& context_;
    bool active_;
    float opacity_;
};

std::optional<Point> project(const Transform3D& m, float x, float y) { return m.project(Point(x, y)); }

// Draws an image that covers `rect` of a layer's space through a 3-D map into
// the current space. Cairo maps only affinely, so the rect is cut into strips
// (or a grid) along the axes the perspective foreshortens, and each piece is
// drawn with the affine map through three of its projected corners.
void drawProjected(GraphicsContext& context, const Image& image, const Rect& rect, const Transform3D& m, float opacity)
{
    if (rect.size.isEmpty())
        return;
    auto c00 = project(m, rect.minX(), rect.minY());
    auto c10 = project(m, rect.maxX(), rect.minY());
    auto c01 = project(m, rect.minX(), rect.maxY());
    auto c11 = project(m, rect.maxX(), rect.maxY());
    if (!c00 || !c10 || !c01 || !c11)
        return;

    float scale = context.scale();
    auto pieces = [&](double sideA, double sideB, double across) {
        if (std::fabs(sideA - sideB) * scale < 0.25)
            return 1;
        return std::clamp(int(std::ceil(across * scale / 2)), 1, 512);
    };
    double projectedWidth = std::max(c00->distanceTo(*c10), c01->distanceTo(*c11));
    double projectedHeight = std::max(c00->distanceTo(*c01), c10->distanceTo(*c11));
    int columns = pieces(c00->distanceTo(*c01), c10->distanceTo(*c11), projectedWidth);
    int rows = pieces(c00->distanceTo(*c10), c01->distanceTo(*c11), projectedHeight);

    OpacityGroup group(context, opacity);
    float w = rect.size.width / float(columns), h = rect.size.height / float(rows);
    // Pieces reach a little into their neighbours so anti-aliased clip edges
    // do not leave seams.
    float overlapX = columns > 1 ? w * 0.5f : 0, overlapY = rows > 1 ? h * 0.5f : 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            Rect piece(rect.minX() + float(column) * w, rect.minY() + float(row) * h, w, h);
            auto p00 = project(m, piece.minX(), piece.minY());
            auto p10 = project(m, piece.maxX(), piece.minY());
            auto p01 = project(m, piece.minX(), piece.maxY());
            if (!p00 || !p10 || !p01)
                continue;
            double a = (p10->x - p00->x) / piece.width(), b = (p10->y - p00->y) / piece.width();
            double c = (p01->x - p00->x) / piece.height(), d = (p01->y - p00->y) / piece.height();
            if (std::fabs(a * d - b * c) < 1e-6)
                continue;
            double tx = p00->x - a * piece.minX() - c * piece.minY();
            double ty = p00->y - b * piece.minX() - d * piece.minY();

            float clipRight = column + 1 < columns ? piece.maxX() + overlapX : piece.maxX();
            float clipBottom = row + 1 < rows ? piece.maxY() + overlapY : piece.maxY();
            auto q00 = project(m, piece.minX(), piece.minY());
            auto q10 = project(m, clipRight, piece.minY());
            auto q11 = project(m, clipRight, clipBottom);
            auto q01 = project(m, piece.minX(), clipBottom);
            if (!q00 || !q10 || !q11 || !q01)
                continue;

            GraphicsStateSaver saver(context);
            context.beginPath();
            context.moveTo(*q00);
            context.addLineTo(*q10);
            context.addLineTo(*q11);
            context.addLineTo(*q01);
            context.closePath();
            context.clip();
            context.concatenate(AffineTransform(float(a), float(b), float(c), float(d), float(tx), float(ty)));
            context.drawImage(image, rect);
        }
    }
}

void drawFlip(GraphicsContext& context, View& view, const LayerProperties& properties, const Layer::ActiveTransition& transition, double time)
{
    const Rect& bounds = properties.bounds;
    double progress = std::clamp(transition.progress, 0.0, 1.0);
    bool secondHalf = progress >= 0.5;
    std::shared_ptr<const Image> image = secondHalf ? transition.animation->toImage() : transition.animation->fromImage();
    if (secondHalf && !image)
        image = Compositor::snapshot(view, context.scale(), time);
    if (!image)
        return;

    // Flipping from the right turns the right edge towards the viewer.
    float towardsViewer = Transform3D::makeRotation(0.1, 0, 1, 0).m13 > 0 ? 1.0f : -1.0f;
    float direction = transition.animation->type() == TransitionType::FlipFromRight ? towardsViewer : -towardsViewer;
    double angle = progress * std::numbers::pi - (secondHalf ? std::numbers::pi : 0);
    Point center = bounds.center();
    Transform3D m = Transform3D::makeTranslation(-center.x, -center.y, 0)
                        .concatenated(Transform3D::makeRotation(direction * angle, 0, 1, 0))
                        .concatenated(Transform3D::makePerspective(Compositor::flipEyeDistance(bounds)))
                        .concatenated(Transform3D::makeTranslation(center.x, center.y, 0));
    drawProjected(context, *image, bounds, m, 1);
}

void drawLayerContent(GraphicsContext& context, View& view, const LayerProperties& properties, double time, bool withTransition)
{
    if (withTransition) {
        if (auto transition = view.layer().activeTransitionAt(time)) {
            drawFlip(context, view, properties, *transition, time);
            return;
        }
    }
    const Rect& bounds = properties.bounds;
    if (properties.backgroundColor.alpha > 0) {
        context.setFillColor(properties.backgroundColor);
        context.fillRect(bounds);
    }
    view.displayIfNeeded(context.scale());
    if (auto contents = view.layer().contents())
        context.drawImage(*contents, bounds);
    if (properties.masksToBounds)
        context.clipToRect(bounds);
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        drawInSuperlayer(context, *subview, time);
}

void drawInSuperlayer(GraphicsContext& context, View& view, double time)
{
    LayerProperties properties = view.layer().presentationAt(time);
    if (properties.hidden || !(properties.opacity > 0))
        return;
    Transform3D toSuperlayer = properties.transformToSuperlayer();
    if (toSuperlayer.isAffine()) {
        GraphicsStateSaver saver(context);
        context.concatenate(toSuperlayer.affinePart());
        OpacityGroup group(context, properties.opacity);
        drawLayerContent(context, view, properties, time, true);
        return;
    }
    // In perspective: flatten the layer's tree into a picture of its bounds,
    // then draw that through the 3-D transform.
    if (properties.bounds.size.isEmpty())
        return;
    auto flat = GraphicsContext::createImageContext(properties.bounds.size, context.scale(), false);
    flat->translate(-properties.bounds.origin.x, -properties.bounds.origin.y);
    drawLayerContent(*flat, view, properties, time, true);
    if (auto image = flat->makeImage())
        drawProjected(context, *image, properties.bounds, toSuperlayer, properties.opacity);
}

void drawStatusBar(GraphicsContext& context, const Rect& frame)
{
    GraphicsStateSaver saver(context);
    context.setFillColor(Color::fromWhite(0.08f));
    context.fillRect(frame);
    context.setFillColor(Color::fromWhite(0.95f));
    // Signal strength on the left, the battery on the right.
    for (int bar = 0; bar < 5; ++bar) {
        float height = 3.0f + 2.0f * float(bar);
        context.fillRect({6.0f + 4.0f * float(bar), frame.maxY() - 5 - height, 3, height});
    }
    Rect battery(frame.maxX() - 30, frame.minY() + 6, 22, 9);
    context.setStrokeColor(Color::fromWhite(0.95f));
    context.setLineWidth(1);
    context.strokeRect(battery.inset(0.5f, 0.5f));
    context.fillRect({battery.maxX(), battery.minY() + 3, 2, 3});
    context.fillRect(battery.inset(2, 2));
}

}  // namespace

Compositor::Compositor(float scale) : scale_(std::isfinite(scale) && scale > 0 ? scale : 1) {}

Compositor::Compositor() : Compositor(Screen::mainScreen().scale()) {}

float Compositor::flipEyeDistance(const Rect& bounds)
{
    return std::max(500.0f, 1.6f * std::max(bounds.size.width, bounds.size.height));
}

std::shared_ptr<Image> Compositor::renderScreen() const { return renderScreen(Clock::shared().now()); }

std::shared_ptr<Image> Compositor::renderScreen(double time) const
{
    Rect screen = Screen::mainScreen().bounds();
    auto context = GraphicsContext::createImageContext(screen.size, scale_, true);
    context->setFillColor(Color::black());
    context->fillRect(screen);
    auto& application = Application::shared();
    drawWindows(*context, application.windows(), time);
    if (!application.isStatusBarHidden())
        drawStatusBar(*context, application.statusBarFrame());
    return context->makeImage();
}

void Compositor::drawWindows(GraphicsContext& context, const std::vector<std::shared_ptr<Window>>& windows, double time) const
{
    for (const auto& window : windows) {
        if (!window)
            continue;
        window->layoutIfNeeded();
        drawInSuperlayer(context, *window, time);
    }
}

void Compositor::renderView(GraphicsContext& context, View& view, double time)
{
    view.layoutIfNeeded();
    LayerProperties properties = view.layer().presentationAt(time);
    drawLayerContent(context, view, properties, time, false);
}

std::shared_ptr<Image> Compositor::snapshot(View& view, float scale, double time)
{
    Rect bounds = view.layer().presentationAt(time).bounds;
    if (bounds.size.isEmpty())
        return nullptr;
    auto context = GraphicsContext::createImageContext(bounds.size, scale, false);
    context->translate(-bounds.origin.x, -bounds.origin.y);
    {
        GraphicsStateSaver saver(*context);
        renderView(*context, view, time);
    }
    return context->makeImage();
}

namespace {

bool treeIsAnimating(const View& view, double time)
{
    if (view.layer().isAnimatingAt(time))
        return true;
    for (const auto& subview : view.subviews()) {
        if (treeIsAnimating(*subview, time))
            return true;
    }
    return false;
}

}  // namespace

bool Compositor::isAnimating(const std::vector<std::shared_ptr<Window>>& windows, double time)
{
    return std::any_of(windows.begin(), windows.end(), [time](const auto& w) { return w && treeIsAnimating(*w, time); });
}

}  // namespace platform
