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
#include <tuple>
#include <utility>

namespace platform {

namespace {

// The most pixels a layer seen in perspective is flattened into (16 MB).
constexpr double maximumFlatPixels = 4.0 * 1024 * 1024;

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

// Premultiplied ARGB32 pixels to sample from; outside the image is clear,
// which gives the picture soft edges.
struct SourcePixels {
    const uint8_t* data;
    int stride;
    int width;
    int height;
    bool opaque;

    uint32_t at(int x, int y) const
    {
        uint32_t pixel = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride)[x];
        return opaque ? pixel | 0xff000000u : pixel;
    }
    uint32_t clearOutside(int x, int y) const
    {
        return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height) ? at(x, y) : 0;
    }

    // Bilinear sample at a point in pixel units, which must lie beyond -1.5
    // in both directions. Fixed point in 1/256 steps: each pair of rows is
    // blended across, then the two results down, two channels at a time in
    // the 0x00ff00ff lanes of a word.
    uint32_t sample(double x, double y) const
    {
        // Pixel centres sit at half coordinates; shifted by 1.5 the value is
        // positive, so truncation floors it without a call to floor().
        auto fixedX = uint32_t((x + 1.5) * 256 + 0.5), fixedY = uint32_t((y + 1.5) * 256 + 0.5);
        int x0 = int(fixedX >> 8) - 2, y0 = int(fixedY >> 8) - 2;
        uint32_t ax = fixedX & 0xffu, ay = fixedY & 0xffu;
        uint32_t p00, p01, p10, p11;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
            const auto* top = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y0) * stride) + x0;
            const auto* bottom = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(top) + stride);
            p00 = top[0], p01 = top[1], p10 = bottom[0], p11 = bottom[1];
            if (opaque) {
                p00 |= 0xff000000u, p01 |= 0xff000000u, p10 |= 0xff000000u, p11 |= 0xff000000u;
            }
        } else {
            p00 = clearOutside(x0, y0), p01 = clearOutside(x0 + 1, y0);
            p10 = clearOutside(x0, y0 + 1), p11 = clearOutside(x0 + 1, y0 + 1);
        }
        return blend(blend(p00, p01, ax), blend(p10, p11, ax), ay);
    }

    // a × (256 − f) + b × f, over 256 and rounded, per channel.
    static uint32_t blend(uint32_t a, uint32_t b, uint32_t f)
    {
        if (a == b)
            return a;
        uint32_t g = 256 - f;
        uint32_t evenLanes = ((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f + 0x00800080u) >> 8;
        uint32_t oddLanes = ((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f + 0x00800080u;
        return (evenLanes & 0x00ff00ffu) | (oddLanes & 0xff00ff00u);
    }
};

// The columns [first, last) of a row where every A + B·c > 0 may hold, for
// constraints that are linear in the column c; a margin of a column either
// side keeps rounding at the ends on the safe side.
std::pair<int, int> spanWhereAllPositive(const std::pair<double, double> (&constraints)[4], int columns)
{
    double low = 0, high = columns;
    for (auto [a, b] : constraints) {
        if (b == 0) {
            if (!(a > 0))
                return {0, 0};
            continue;
        }
        double root = -a / b;
        if (b > 0)
            low = std::max(low, root);
        else
            high = std::min(high, root);
    }
    if (!(low < high))
        return {0, 0};
    int first = std::max(0, int(std::floor(low)) - 1);
    int last = std::min(columns, int(std::ceil(high)) + 1);
    return {first, std::max(first, last)};
}

// Visits the pixels of a device box whose backward-mapped sample may show
// some of the picture, with that sample. Along a row the backward map's
// numerators and denominator change linearly, so only the division is left
// per pixel. A row that stays in front of the eye (w > 0 at both ends, so
// all along it) keeps to the columns whose sample can fall inside the
// picture (x and y within one pixel of it).
template<typename Visit>
void projectBox(const SourcePixels& pixels, const Homography& backward, int boxX0, int boxY0, int boxW, int boxH, Visit&& visit)
{
    const auto& b = backward.m;
    double width = pixels.width, height = pixels.height;
    double u0 = boxX0 + 0.5;
    for (int row = 0; row < boxH; ++row) {
        double v = boxY0 + row + 0.5;
        double X0 = b[0][0] * u0 + b[0][1] * v + b[0][2], dX = b[0][0];
        double Y0 = b[1][0] * u0 + b[1][1] * v + b[1][2], dY = b[1][0];
        double W0 = b[2][0] * u0 + b[2][1] * v + b[2][2], dW = b[2][0];
        int first = 0, last = boxW;
        if (W0 > 0 && W0 + dW * (boxW - 1) > 0) {
            const std::pair<double, double> constraints[4] = {{X0 + W0, dX + dW},
                {(width + 1) * W0 - X0, (width + 1) * dW - dX}, {Y0 + W0, dY + dW},
                {(height + 1) * W0 - Y0, (height + 1) * dW - dY}};
            std::tie(first, last) = spanWhereAllPositive(constraints, boxW);
        }
        for (int column = first; column < last; ++column) {
            double w = W0 + dW * column;
            if (w == 0)
                continue;
            double reciprocal = 1 / w;
            double x = (X0 + dX * column) * reciprocal;
            double y = (Y0 + dY * column) * reciprocal;
            if (x > -1 && y > -1 && x < width + 1 && y < height + 1)
                visit(column, row, pixels.sample(x, y));
        }
    }
}

// x × a / 255 for the two channels in the 0x00ff00ff lanes, rounded.
inline uint32_t multiplyLanes(uint32_t lanes, uint32_t a)
{
    uint32_t t = lanes * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// Premultiplied pixel × a / 255.
inline uint32_t multiplyPixel(uint32_t pixel, uint32_t a)
{
    return multiplyLanes(pixel & 0x00ff00ffu, a) | (multiplyLanes((pixel >> 8) & 0x00ff00ffu, a) << 8);
}

// Source over destination, both premultiplied.
inline uint32_t over(uint32_t source, uint32_t destination)
{
    uint32_t transparency = 255 - (source >> 24);
    if (transparency == 0)
        return source;
    uint32_t faded = multiplyPixel(destination, transparency);
    // Valid premultiplied pixels cannot carry past a channel; saturate anyway.
    uint32_t evenSum = (source & 0x00ff00ffu) + (faded & 0x00ff00ffu);
    uint32_t oddSum = ((source >> 8) & 0x00ff00ffu) + ((faded >> 8) & 0x00ff00ffu);
    evenSum |= 0x01000100u - ((evenSum >> 8) & 0x00010001u);
    oddSum |= 0x01000100u - ((oddSum >> 8) & 0x00010001u);
    return (evenSum & 0x00ff00ffu) | ((oddSum & 0x00ff00ffu) << 8);
}

// The pixels of the surface that the context draws on, when that is an
// ARGB32 image whose visible part is one whole-pixel rectangle, in device
// pixels. Anything else takes the general path.
struct DirectTarget {
    cairo_surface_t* surface;
    uint8_t* data;
    int stride;
    int offsetX, offsetY;
    int clipX0, clipY0, clipX1, clipY1;
};

std::optional<DirectTarget> directTarget(cairo_t* cr)
{
    cairo_surface_t* surface = cairo_get_group_target(cr);
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    double scaleX, scaleY, offsetX, offsetY;
    cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
    cairo_surface_get_device_offset(surface, &offsetX, &offsetY);
    if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY))
        return std::nullopt;
    // The clip in device pixels (the caller has set the identity matrix).
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    std::optional<DirectTarget> target;
    if (clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1) {
        const auto& r = clips->rectangles[0];
        bool whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width)
            && r.height == std::floor(r.height);
        if (whole) {
            cairo_surface_flush(surface);
            int surfaceW = cairo_image_surface_get_width(surface), surfaceH = cairo_image_surface_get_height(surface);
            int ox = int(offsetX), oy = int(offsetY);
            target = DirectTarget {surface, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), ox, oy,
                std::max(int(r.x), -ox), std::max(int(r.y), -oy), std::min(int(r.x + r.width), surfaceW - ox),
                std::min(int(r.y + r.height), surfaceH - oy)};
            if (!target->data)
                target.reset();
        }
    }
    cairo_rectangle_list_destroy(clips);
    return target;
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

    SourcePixels pixels {data, stride, width, height, format == CAIRO_FORMAT_RGB24};
    double alpha = std::clamp(double(opacity), 0.0, 1.0);

    // Straight onto the target's pixels where they can be reached: no
    // intermediate picture to allocate, clear and composite.
    if (auto direct = directTarget(cr)) {
        int x0 = std::max(boxX0, direct->clipX0), y0 = std::max(boxY0, direct->clipY0);
        int x1 = std::min(boxX1, direct->clipX1), y1 = std::min(boxY1, direct->clipY1);
        if (x0 < x1 && y0 < y1) {
            // As the paint with alpha below would: the alpha in 16 bits, then its top byte.
            auto coverage = uint32_t(alpha * 65535 + 0.5) >> 8;
            uint8_t* origin = direct->data + ptrdiff_t(y0 + direct->offsetY) * direct->stride
                + ptrdiff_t(x0 + direct->offsetX) * 4;
            int stride = direct->stride;
            projectBox(pixels, *backward, x0, y0, x1 - x0, y1 - y0, [&](int column, int row, uint32_t pixel) {
                if (coverage < 255)
                    pixel = multiplyPixel(pixel, coverage);
                if (pixel == 0)
                    return;
                auto* destination = reinterpret_cast<uint32_t*>(origin + ptrdiff_t(row) * stride) + column;
                *destination = over(pixel, *destination);
            });
            cairo_surface_mark_dirty(direct->surface);
        }
        cairo_restore(cr);
        return;
    }

    // Elsewhere: into a picture of the box (created clear), painted over the target.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, boxW, boxH);
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        uint8_t* out = cairo_image_surface_get_data(target);
        int outStride = cairo_image_surface_get_stride(target);
        projectBox(pixels, *backward, boxX0, boxY0, boxW, boxH, [&](int column, int row, uint32_t pixel) {
            reinterpret_cast<uint32_t*>(out + ptrdiff_t(row) * outStride)[column] = pixel;
        });
        cairo_surface_mark_dirty(target);
        cairo_set_source_surface(cr, target, boxX0, boxY0);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_surface_destroy(target);
    cairo_restore(cr);
}

// Whether a layer so presented shows at all; the frame and the search for
// what a frame draws both ask.
bool isShown(const LayerProperties& properties) { return !properties.hidden && properties.opacity > 0; }

// A flip shows pictures taken before it, or in its second half without one,
// the layer's tree as it is now.
bool flipShowsLiveTree(const Layer::ActiveTransition& transition)
{
    return std::clamp(transition.progress, 0.0, 1.0) >= 0.5 && !transition.animation->toImage();
}

void drawFlip(GraphicsContext& context, View& view, const LayerProperties& properties, const Layer::ActiveTransition& transition, double time)
{
    const Rect& bounds = properties.bounds;
    double progress = std::clamp(transition.progress, 0.0, 1.0);
    bool secondHalf = progress >= 0.5;
    std::shared_ptr<const Image> image = secondHalf ? transition.animation->toImage() : transition.animation->fromImage();
    if (flipShowsLiveTree(transition))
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
    // Only what the clip lets through can be seen: a huge view keeps a
    // picture of that part alone.
    view.displayIfNeeded(context.scale(), context.clipBoundingBox().intersected(bounds));
    if (auto contents = view.layer().contents()) {
        const Rect& covered = view.layer().contentsRect();
        context.drawImage(*contents, covered.isNull() ? bounds : covered);
    }
    if (properties.masksToBounds)
        context.clipToRect(bounds);
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        drawInSuperlayer(context, *subview, time);
}

void drawInSuperlayer(GraphicsContext& context, View& view, double time)
{
    LayerProperties properties = view.layer().presentationAt(time);
    if (!isShown(properties))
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
    // A huge layer is flattened at a lower resolution rather than into a
    // picture of hundreds of megabytes.
    double pixels = double(properties.bounds.size.width) * properties.bounds.size.height * context.scale() * context.scale();
    float scale = pixels > maximumFlatPixels ? float(context.scale() * std::sqrt(maximumFlatPixels / pixels)) : context.scale();
    auto flat = GraphicsContext::createImageContext(properties.bounds.size, scale, false);
    flat->translate(-properties.bounds.origin.x, -properties.bounds.origin.y);
    drawLayerContent(*flat, view, properties, time, true);
    if (auto image = flat->takeImage())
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
    return context->takeImage();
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
    return context->takeImage();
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

namespace {

// Visits the views a frame at `time` draws with their own content, as
// drawInSuperlayer and drawLayerContent choose them; stops when `visit`
// answers true.
template<typename Visit>
bool visitDrawnViews(View& view, double time, bool withTransition, const Visit& visit)
{
    if (withTransition) {
        if (auto transition = view.layer().activeTransitionAt(time)) {
            return flipShowsLiveTree(*transition) && visitDrawnViews(view, time, false, visit);
        }
    }
    if (visit(view))
        return true;
    auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        LayerProperties properties = subview->layer().presentationAt(time);
        if (!isShown(properties))
            continue;
        if (!properties.transformToSuperlayer().isAffine() && properties.bounds.size.isEmpty())
            continue;
        if (visitDrawnViews(*subview, time, true, visit))
            return true;
    }
    return false;
}

template<typename Visit>
bool visitDrawnViews(const std::vector<std::shared_ptr<Window>>& windows, double time, const Visit& visit)
{
    for (const auto& window : windows) {
        if (!window)
            continue;
        LayerProperties properties = window->layer().presentationAt(time);
        if (!isShown(properties))
            continue;
        if (visitDrawnViews(*window, time, true, visit))
            return true;
    }
    return false;
}

}  // namespace

bool Compositor::needsDisplay(const std::vector<std::shared_ptr<Window>>& windows, double time)
{
    return visitDrawnViews(windows, time, [](View& view) { return view.needsDisplay(); });
}

void Compositor::displayWindows(const std::vector<std::shared_ptr<Window>>& windows, double time) const
{
    for (const auto& window : windows) {
        if (window)
            window->layoutIfNeeded();
    }
    visitDrawnViews(windows, time, [this](View& view) {
        view.displayIfNeeded(scale_);
        return false;
    });
}

}  // namespace platform
