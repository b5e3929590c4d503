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

// A 3×3 projective map of the plane, acting on column vectors (x, y, 1).
struct Homography {
    double m[3][3];

    Homography then(const Homography& next) const
    {
        Homography r {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = next.m[i][0] * m[0][j] + next.m[i][1] * m[1][j] + next.m[i][2] * m[2][j];
        return r;
    }

    std::optional<Homography> inverse() const
    {
        const auto& a = m;
        double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
        double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
        double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
        double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12)
            return std::nullopt;
        Homography r {{{c00 / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
            {c01 / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det},
            {c02 / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det}}};
        return r;
    }

    // Nothing at or behind the eye.
    std::optional<Point> apply(double x, double y) const
    {
        double w = m[2][0] * x + m[2][1] * y + m[2][2];
        if (!(w > 1e-9))
            return std::nullopt;
        return Point(float((m[0][0] * x + m[0][1] * y + m[0][2]) / w), float((m[1][0] * x + m[1][1] * y + m[1][2]) / w));
    }
};

// Bilinear sample of premultiplied ARGB32 pixels; outside the image is clear,
// which gives the picture soft edges.
uint32_t sample(const uint8_t* data, int stride, int width, int height, bool opaque, double x, double y)
{
    x -= 0.5;
    y -= 0.5;
    double fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy);
    double ax = x - fx, ay = y - fy;
    double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    double channels[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        if (xs[k] < 0 || ys[k] < 0 || xs[k] >= width || ys[k] >= height || weights[k] == 0)
            continue;
        uint32_t pixel = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(ys[k]) * stride)[xs[k]];
        if (opaque)
            pixel |= 0xff000000u;
        for (int c = 0; c < 4; ++c)
            channels[c] += weights[k] * double((pixel >> (8 * c)) & 0xff);
    }
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= uint32_t(std::clamp(channels[c] + 0.5, 0.0, 255.0)) << (8 * c);
    return result;
}

// Draws an image that covers `rect` of a layer's space through a 3-D map into
// the current space. Cairo maps only affinely, so the perspective is done
// here: every device pixel the picture covers is mapped back into the image
// and sampled, and the result is painted at its place.
void drawProjected(GraphicsContext& context, const Image& image, const Rect& rect, const Transform3D& t, float opacity)
{
    cairo_surface_t* source = image.cairoSurface();
    if (rect.size.isEmpty() || !source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    cairo_format_t format = cairo_image_surface_get_format(source);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return;
    cairo_surface_flush(source);
    int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
    const uint8_t* data = cairo_image_surface_get_data(source);
    int stride = cairo_image_surface_get_stride(source);
    if (!data || width <= 0 || height <= 0)
        return;

    // Image pixels → layer points → the 3-D map onto the z = 0 plane → device pixels.
    Homography toPoints {{{rect.size.width / width, 0, rect.minX()}, {0, rect.size.height / height, rect.minY()}, {0, 0, 1}}};
    Homography projection {{{t.m11, t.m21, t.m41}, {t.m12, t.m22, t.m42}, {t.m14, t.m24, t.m44}}};
    cairo_t* cr = context.cairo();
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    Homography toDevice {{{ctm.xx, ctm.xy, ctm.x0}, {ctm.yx, ctm.yy, ctm.y0}, {0, 0, 1}}};
    Homography forward = toPoints.then(projection).then(toDevice);
    auto backward = forward.inverse();
    if (!backward)
        return;

    // The device box the picture covers, within the clip.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (auto [x, y] : {std::pair(0, 0), std::pair(width, 0), std::pair(0, height), std::pair(width, height)}) {
        auto corner = forward.apply(x, y);
        if (!corner)
            return;  // part of it is behind the eye: nothing sensible to show
        minX = std::min(minX, double(corner->x));
        maxX = std::max(maxX, double(corner->x));
        minY = std::min(minY, double(corner->y));
        maxY = std::max(maxY, double(corner->y));
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double clipX0, clipY0, clipX1, clipY1;
    cairo_clip_extents(cr, &clipX0, &clipY0, &clipX1, &clipY1);
    int boxX0 = int(std::floor(std::max(minX - 1, clipX0))), boxY0 = int(std::floor(std::max(minY - 1, clipY0)));
    int boxX1 = int(std::ceil(std::min(maxX + 1, clipX1))), boxY1 = int(std::ceil(std::min(maxY + 1, clipY1)));
    int boxW = boxX1 - boxX0, boxH = boxY1 - boxY0;
    if (boxW <= 0 || boxH <= 0 || boxW > GraphicsContext::maximumPixelSide || boxH > GraphicsContext::maximumPixelSide) {
        cairo_restore(cr);
        return;
    }

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, boxW, boxH);
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        uint8_t* out = cairo_image_surface_get_data(target);
        int outStride = cairo_image_surface_get_stride(target);
        bool opaque = format == CAIRO_FORMAT_RGB24;
        const auto& b = backward->m;
        for (int row = 0; row < boxH; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(out + ptrdiff_t(row) * outStride);
            double v = boxY0 + row + 0.5;
            for (int column = 0; column < boxW; ++column) {
                double u = boxX0 + column + 0.5;
                double w = b[2][0] * u + b[2][1] * v + b[2][2];
                if (w == 0) {
                    line[column] = 0;
                    continue;
                }
                double x = (b[0][0] * u + b[0][1] * v + b[0][2]) / w;
                double y = (b[1][0] * u + b[1][1] * v + b[1][2]) / w;
                bool inside = x > -1 && y > -1 && x < width + 1 && y < height + 1;
                line[column] = inside ? sample(data, stride, width, height, opaque, x, y) : 0;
            }
        }
        cairo_surface_mark_dirty(target);
        cairo_set_source_surface(cr, target, boxX0, boxY0);
        cairo_paint_with_alpha(cr, std::clamp(double(opacity), 0.0, 1.0));
    }
    cairo_surface_destroy(target);
    cairo_restore(cr);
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
