/*
 * Draws into a Cairo context, either over an image surface it creates and owns or over a caller's
 * context it borrows. Fill and stroke colours, global alpha and a degenerate flag live in state_,
 * pushed and popped in step with cairo_save and cairo_restore; line settings, clip and matrix live
 * in Cairo. Path calls build Cairo's current path for fillPath, strokePath or clip to consume,
 * while the rect, gradient and image calls build their own path inside withOwnPath. Once a
 * transform turns singular, fills, strokes, clips and paints are skipped until restore.
 */
#include "platform/gfx/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Rect& r) { return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height); }

cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

bool invertible(const cairo_matrix_t& m)
{
    // A determinant within 1e-12 of zero counts as singular: on a 1× image context, scaling by
    // 1e-7 both ways gives 1e-14 and is refused.
    double det = m.xx * m.yy - m.yx * m.xy;
    return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Runs an operation that builds its own path without disturbing the caller's:
// the phone's rect and image calls leave the current path alone.
template<typename Operation>
void withOwnPath(cairo_t* cr, Operation&& operation)
{
    // The caller's path is copied only when it has a current point; whatever the operation leaves
    // is discarded before the copy is appended back.
    cairo_path_t* saved = cairo_has_current_point(cr) ? cairo_copy_path(cr) : nullptr;
    cairo_new_path(cr);
    operation();
    cairo_new_path(cr);
    if (saved) {
        cairo_append_path(cr, saved);
        cairo_path_destroy(saved);
    }
}

}  // namespace

std::unique_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, float scale, bool opaque)
{
    // Zero, negative, NaN and infinite scales fall back to 1.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    auto pixels = [scale](float points) {
        // The 1e-6 keeps float error from adding a pixel: 10.5 points at 2× give 21 pixels, 10.3
        // at 1× give 11.
        double p = std::ceil(double(points) * scale - 1e-6);
        if (!(p > 0) || !std::isfinite(p))
            return 0;
        return int(std::min<double>(p, maximumPixelSide));
    };
    int width = pixels(size.width);
    int height = pixels(size.height);
    // The reported size shrinks to what the capped surface covers, and a side with no pixels
    // reports 0.
    Size points(width ? std::min(size.width, float(width) / scale) : 0, height ? std::min(size.height, float(height) / scale) : 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // Scaling before the constructor records base_ makes points the user unit and keeps the device
    // scale out of currentTransform.
    cairo_scale(cr, scale, scale);
    return std::unique_ptr<GraphicsContext>(new GraphicsContext(cr, surface, points, scale));
}

std::unique_ptr<GraphicsContext> GraphicsContext::createForCairo(cairo_t* cr, Size size, float scale)
{
    // The extra reference and the save are undone by the destructor, so the caller's matrix, clip
    // and line settings end as they began.
    cairo_reference(cr);
    cairo_save(cr);
    return std::unique_ptr<GraphicsContext>(new GraphicsContext(cr, nullptr, size, scale));
}

GraphicsContext::GraphicsContext(cairo_t* cr, cairo_surface_t* ownedSurface, Size size, float scale)
    : cr_(cr), ownedSurface_(ownedSurface), size_(size), scale_(scale)
{
    // base_ is the matrix in force at creation; currentTransform reports only what was added on
    // top of it.
    cairo_get_matrix(cr_, &base_);
    // For a borrowed context these defaults come after the save in createForCairo, so the
    // destructor's restore gives the caller back its own line width and fill rule.
    cairo_set_line_width(cr_, 1);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_new_path(cr_);
}

GraphicsContext::~GraphicsContext()
{
    // Unmatched saves are unwound first so the last cairo_restore pairs with the save from
    // createForCairo.
    while (!savedStates_.empty())
        restore();
    if (!ownedSurface_)
        cairo_restore(cr_);
    cairo_destroy(cr_);
    if (ownedSurface_)
        cairo_surface_destroy(ownedSurface_);
}

void GraphicsContext::save()
{
    cairo_save(cr_);
    savedStates_.push_back(state_);
}

void GraphicsContext::restore()
{
    // An extra restore is ignored, so Cairo's stack never pops past what this object pushed.
    if (savedStates_.empty())
        return;
    cairo_restore(cr_);
    state_ = savedStates_.back();
    savedStates_.pop_back();
}

void GraphicsContext::concatenate(const AffineTransform& t)
{
    if (state_.degenerate)
        return;
    cairo_matrix_t m = toCairo(t);
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_matrix_t combined;
    // t goes on the left, so it acts on user coordinates before the existing matrix, the same
    // order as AffineTransform::translated.
    cairo_matrix_multiply(&combined, &m, &current);
    // Cairo refuses singular transforms by failing the whole context; the
    // phone just draws nothing until the state is restored.
    if (!invertible(combined)) {
        // The flag stays set even if later calls would cancel the singular step, because the early
        // return skips them.
        state_.degenerate = true;
        return;
    }
    cairo_set_matrix(cr_, &combined);
}

void GraphicsContext::translate(float dx, float dy)
{
    concatenate(AffineTransform::makeTranslation(dx, dy));
}

void GraphicsContext::scaleBy(float sx, float sy)
{
    concatenate(AffineTransform::makeScale(sx, sy));
}

void GraphicsContext::rotate(double angle)
{
    concatenate(AffineTransform::makeRotation(angle));
}

AffineTransform GraphicsContext::currentTransform() const
{
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_matrix_t baseInverse = base_;
    if (cairo_matrix_invert(&baseInverse) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_matrix_t relative;
    // relative = current × base⁻¹: on a 2× image context after translate(5, 5), current is {2, 0,
    // 0, 2, 10, 10} and relative is {1, 0, 0, 1, 5, 5}.
    cairo_matrix_multiply(&relative, &current, &baseInverse);
    // Cairo still holds the last invertible matrix, so a degenerate state is reported as a zero
    // scale instead.
    if (state_.degenerate)
        return AffineTransform::makeScale(0, 0);
    return {float(relative.xx), float(relative.yx), float(relative.xy), float(relative.yy), float(relative.x0),
            float(relative.y0)};
}

void GraphicsContext::beginPath()
{
    cairo_new_path(cr_);
}

void GraphicsContext::moveTo(Point p)
{
    if (finite(p))
        cairo_move_to(cr_, p.x, p.y);
}

void GraphicsContext::addLineTo(Point p)
{
    // A line needs a start, so without a current point the call is dropped.
    if (finite(p) && cairo_has_current_point(cr_))
        cairo_line_to(cr_, p.x, p.y);
}

void GraphicsContext::addArcToPoint(Point p1, Point p2, double radius)
{
    if (!finite(p1) || !finite(p2) || !finite(radius) || radius < 0 || !cairo_has_current_point(cr_))
        return;
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    double ux = x0 - p1.x, uy = y0 - p1.y;  // from the corner back to the current point
    double vx = double(p2.x) - p1.x, vy = double(p2.y) - p1.y;  // from the corner on to p2
    double uLength = std::hypot(ux, uy), vLength = std::hypot(vx, vy);
    // A zero radius or a corner that coincides with either neighbour leaves no angle to round, so
    // the path runs straight to p1.
    if (radius == 0 || uLength == 0 || vLength == 0) {
        cairo_line_to(cr_, p1.x, p1.y);
        return;
    }
    ux /= uLength;
    uy /= uLength;
    vx /= vLength;
    vy /= vLength;
    double cosine = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    double angle = std::acos(cosine);  // the corner's opening angle
    // An angle near 0 (p2 back along the incoming line) or near π (straight on) has no circle
    // touching both lines.
    if (angle < 1e-9 || std::numbers::pi - angle < 1e-9) {
        cairo_line_to(cr_, p1.x, p1.y);
        return;
    }
    // From (0, 0) with corner (10, 0), p2 (10, 10) and radius 2: the opening angle is π/2, the
    // tangent points lie 2 from the corner at (8, 0) and (10, 2), and the centre lies 2√2 along
    // the bisector at (8, 2).
    double tangentDistance = radius / std::tan(angle / 2);
    double t1x = p1.x + ux * tangentDistance, t1y = p1.y + uy * tangentDistance;
    double t2x = p1.x + vx * tangentDistance, t2y = p1.y + vy * tangentDistance;
    double bx = ux + vx, by = uy + vy;
    double bLength = std::hypot(bx, by);
    double centerDistance = radius / std::sin(angle / 2);
    double cx = p1.x + bx / bLength * centerDistance, cy = p1.y + by / bLength * centerDistance;
    double startAngle = std::atan2(t1y - cy, t1x - cx);
    double endAngle = std::atan2(t2y - cy, t2x - cx);
    // Turning left or right at the corner decides the arc's direction.
    double turn = (-ux) * vy - (-uy) * vx;
    // In that example turn is 1, so cairo_arc sweeps from −π/2 to 0; the path ends at the second
    // tangent point, not at p2.
    cairo_line_to(cr_, t1x, t1y);
    if (turn > 0)
        cairo_arc(cr_, cx, cy, radius, startAngle, endAngle);
    else
        cairo_arc_negative(cr_, cx, cy, radius, startAngle, endAngle);
}

void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (!finite(center) || !finite(radius) || radius < 0 || !finite(startAngle) || !finite(endAngle))
        return;
    // A zero radius collapses the arc to its centre point.
    if (radius == 0) {
        if (cairo_has_current_point(cr_))
            cairo_line_to(cr_, center.x, center.y);
        else
            cairo_move_to(cr_, center.x, center.y);
        return;
    }
    // clockwise selects cairo_arc_negative, which sweeps through decreasing angles.
    if (clockwise)
        cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
    else
        cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
}

void GraphicsContext::closePath()
{
    if (cairo_has_current_point(cr_))
        cairo_close_path(cr_);
}

void GraphicsContext::addRect(const Rect& r)
{
    if (finite(r) && !r.isNull())
        cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void GraphicsContext::addRoundedRect(const Rect& rect, double radius)
{
    if (!finite(rect) || rect.isNull() || !finite(radius))
        return;
    Rect r = rect.standardized();
    // The radius is limited to half the shorter side: 20 by 10 with radius 8 uses 5, making the
    // short ends half circles.
    radius = std::clamp(radius, 0.0, std::min(double(r.width()), double(r.height())) / 2);
    if (radius == 0) {
        addRect(r);
        return;
    }
    constexpr double pi = std::numbers::pi;
    // A new sub-path keeps the first arc from joining the caller's current point; the arcs then
    // run from the top-right corner round to the top-left, and Cairo joins them with the straight
    // edges.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, r.maxX() - radius, r.minY() + radius, radius, -pi / 2, 0);
    cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, pi / 2);
    cairo_arc(cr_, r.minX() + radius, r.maxY() - radius, radius, pi / 2, pi);
    cairo_arc(cr_, r.minX() + radius, r.minY() + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::addEllipseInRect(const Rect& rect)
{
    if (!finite(rect) || rect.isEmpty())
        return;
    Rect r = rect.standardized();
    // The temporary scale stretches only the unit circle as it is added; Cairo stores path points
    // in device space, so restoring the matrix keeps the ellipse and leaves later strokes
    // unscaled.
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

std::optional<Point> GraphicsContext::currentPoint() const
{
    if (!cairo_has_current_point(cr_))
        return std::nullopt;
    double x, y;
    cairo_get_current_point(cr_, &x, &y);
    return Point(float(x), float(y));
}

void GraphicsContext::clip()
{
    // The path is still consumed as cairo_clip would consume it, but the clip stays as it was.
    if (state_.degenerate) {
        cairo_new_path(cr_);
        return;
    }
    cairo_clip(cr_);
}

void GraphicsContext::clipToRect(const Rect& r)
{
    if (state_.degenerate || !finite(r))
        return;
    // Unlike clip, this keeps the caller's path.
    withOwnPath(cr_, [&] {
        addRect(r.isNull() ? Rect() : r);
        cairo_clip(cr_);
    });
}

Rect GraphicsContext::clipBoundingBox() const
{
    if (state_.degenerate)
        return Rect::null();
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    if (x2 <= x1 || y2 <= y1)
        return Rect::null();
    return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
}

void GraphicsContext::setSource(const Color& color)
{
    // Stored colours may lie outside 0…1; only the clamped values reach Cairo.
    Color c = color.clamped();
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
}

void GraphicsContext::fillPath()
{
    // The path is discarded as a fill would discard it, so the next path does not inherit it.
    if (state_.degenerate) {
        cairo_new_path(cr_);
        return;
    }
    setSource(effectiveFillColor());
    cairo_fill(cr_);
}

void GraphicsContext::strokePath()
{
    if (state_.degenerate) {
        cairo_new_path(cr_);
        return;
    }
    setSource(effectiveStrokeColor());
    cairo_stroke(cr_);
}

void GraphicsContext::fillRect(const Rect& r)
{
    if (state_.degenerate || !finite(r))
        return;
    withOwnPath(cr_, [&] {
        addRect(r);
        setSource(effectiveFillColor());
        cairo_fill(cr_);
    });
}

void GraphicsContext::strokeRect(const Rect& r)
{
    if (state_.degenerate || !finite(r))
        return;
    withOwnPath(cr_, [&] {
        addRect(r);
        setSource(effectiveStrokeColor());
        cairo_stroke(cr_);
    });
}

void GraphicsContext::clearRect(const Rect& r)
{
    if (state_.degenerate || !finite(r))
        return;
    withOwnPath(cr_, [&] {
        // The inner save and restore put the operator back; CLEAR erases to transparent whatever
        // the fill colour or alpha.
        cairo_save(cr_);
        addRect(r);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr_);
        cairo_restore(cr_);
    });
}

void GraphicsContext::setFillColor(const Color& c)
{
    state_.fill = c;
}

void GraphicsContext::setStrokeColor(const Color& c)
{
    state_.stroke = c;
}

void GraphicsContext::setLineWidth(double width)
{
    // Line width lives in Cairo's state, so save and restore cover it; NaN and negative widths are
    // ignored, zero is accepted.
    if (finite(width) && width >= 0)
        cairo_set_line_width(cr_, width);
}

void GraphicsContext::setLineCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Butt: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
    case LineCap::Round: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
    case LineCap::Square: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
    }
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Miter: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
    case LineJoin::Round: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
    case LineJoin::Bevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
    }
}

void GraphicsContext::setAlpha(float alpha)
{
    // NaN and anything not above 0 become 0; values above 1 become 1.
    state_.alpha = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
}

Color GraphicsContext::fillColor() const
{
    return state_.fill;
}

Color GraphicsContext::strokeColor() const
{
    return state_.stroke;
}

double GraphicsContext::lineWidth() const
{
    return cairo_get_line_width(cr_);
}

Color GraphicsContext::effectiveFillColor() const
{
    // The colour is clamped before the global alpha multiplies in: fill alpha 0.5 under
    // setAlpha(0.5) draws at 0.25, and fill alpha 2 draws at 0.5.
    Color c = state_.fill.clamped();
    return c.withAlpha(c.alpha * state_.alpha);
}

Color GraphicsContext::effectiveStrokeColor() const
{
    Color c = state_.stroke.clamped();
    return c.withAlpha(c.alpha * state_.alpha);
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, Gradient::Extension extension)
{
    // Stops arrive sorted with locations in 0…1, as Gradient's constructor leaves them; the
    // gradient covers the whole clip through cairo_paint rather than a path.
    if (state_.degenerate || gradient.isEmpty() || !finite(start) || !finite(end))
        return;
    double dx = double(end.x) - start.x, dy = double(end.y) - start.y;
    double length = std::hypot(dx, dy);
    withOwnPath(cr_, [&] {
        cairo_save(cr_);
        if (length == 0) {
            // No direction: only an extended end has anything to paint.
            if (!extension.afterEnd && !extension.beforeStart) {
                cairo_restore(cr_);
                return;
            }
            // When both ends are extended, the last stop's colour wins.
            Color c = (extension.afterEnd ? gradient.stops().back() : gradient.stops().front()).color.clamped();
            cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * state_.alpha);
            cairo_paint(cr_);
            cairo_restore(cr_);
            return;
        }
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        for (const auto& stop : gradient.stops()) {
            Color c = stop.color.clamped();
            // Each stop's alpha is scaled by the global alpha.
            cairo_pattern_add_color_stop_rgba(pattern, stop.location, c.red, c.green, c.blue, c.alpha * state_.alpha);
        }
        bool both = extension.beforeStart && extension.afterEnd;
        // PAD carries the end colours outward; NONE leaves everything beyond the stops unpainted.
        cairo_pattern_set_extend(pattern, extension.beforeStart || extension.afterEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        if (!both && (extension.beforeStart || extension.afterEnd)) {
            // Padding on one side only: clip to the half-plane on that side of
            // the unextended end.
            double x1, y1, x2, y2;
            cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
            double reach = length;
            for (double cx : {x1, x2})
                for (double cy : {y1, y2})
                    reach = std::max({reach, std::hypot(cx - start.x, cy - start.y), std::hypot(cx - end.x, cy - end.y)});
            // reach is at least twice the farthest clip corner's distance from either end, so the
            // quad below covers all of the clip on its side.
            reach = reach * 2 + 1;
            double ux = dx / length, uy = dy / length;
            double nx = -uy, ny = ux;
            Point edge = extension.afterEnd ? start : end;
            double direction = extension.afterEnd ? 1 : -1;
            cairo_move_to(cr_, edge.x + nx * reach, edge.y + ny * reach);
            // With start (0, 0), end (10, 0) and afterEnd only, the quad runs (0, reach), (reach,
            // reach), (reach, −reach), (0, −reach), keeping x ≥ 0.
            cairo_line_to(cr_, edge.x + nx * reach + ux * reach * direction, edge.y + ny * reach + uy * reach * direction);
            cairo_line_to(cr_, edge.x - nx * reach + ux * reach * direction, edge.y - ny * reach + uy * reach * direction);
            cairo_line_to(cr_, edge.x - nx * reach, edge.y - ny * reach);
            cairo_close_path(cr_);
            cairo_clip(cr_);
        }
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr_);
    });
}

void GraphicsContext::paintSurface(cairo_surface_t* surface, const Rect& destination, bool flipped, int pixelWidth,
                                   int pixelHeight)
{
    if (state_.degenerate || !finite(destination) || destination.isEmpty() || pixelWidth <= 0 || pixelHeight <= 0
        || state_.alpha <= 0)
        return;
    Rect r = destination;
    withOwnPath(cr_, [&] {
        cairo_save(cr_);
        // Pixel space is mapped onto the destination: a 100 by 50 pixel surface into (10, 20, 50,
        // 25) scales by 0.5; flipped, the origin moves to y = 45 and y scales by −0.5, so pixel
        // row 0 lands at the bottom.
        cairo_translate(cr_, r.x(), flipped ? r.y() + r.height() : r.y());
        cairo_scale(cr_, r.width() / pixelWidth, (flipped ? -r.height() : r.height()) / pixelHeight);
        cairo_set_source_surface(cr_, surface, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr_);
        // Padding keeps stretched edges crisp instead of fading them to clear.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        cairo_rectangle(cr_, 0, 0, pixelWidth, pixelHeight);
        // Cairo has no fill with alpha, so partial alpha clips to the image rectangle and paints
        // through it.
        if (state_.alpha >= 1) {
            cairo_fill(cr_);
        } else {
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, state_.alpha);
        }
        cairo_restore(cr_);
    });
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    paintSurface(image.cairoSurface(), rect.standardized(), false, image.pixelWidth(), image.pixelHeight());
}

void GraphicsContext::drawImage(const Image& image, Point point)
{
    // The image is drawn at its own size in points, with its origin at point.
    drawImage(image, Rect(point, image.size()));
}

void GraphicsContext::drawImageFlipped(const Image& image, const Rect& rect)
{
    paintSurface(image.cairoSurface(), rect.standardized(), true, image.pixelWidth(), image.pixelHeight());
}

std::shared_ptr<Image> GraphicsContext::makeImage() const
{
    // Only image contexts own a surface; a borrowed context has nothing to snapshot.
    if (!ownedSurface_ || cairo_surface_status(ownedSurface_) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Flushing before reading the pixels and marking dirty after writing them keeps Cairo's view
    // of both surfaces in step with memory.
    cairo_surface_flush(ownedSurface_);
    int width = cairo_image_surface_get_width(ownedSurface_);
    int height = cairo_image_surface_get_height(ownedSurface_);
    if (width == 0 || height == 0)
        return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_surface_flush(copy);
    int stride = cairo_image_surface_get_stride(ownedSurface_);
    if (stride == cairo_image_surface_get_stride(copy))
        std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(ownedSurface_), size_t(stride) * height);
    cairo_surface_mark_dirty(copy);
    // The snapshot is a separate surface, so drawing on afterwards does not change the image.
    auto image = Image::adoptSurface(copy, scale_);
    cairo_surface_destroy(copy);
    return image;
}

std::shared_ptr<Image> GraphicsContext::takeImage()
{
    if (!ownedSurface_ || cairo_surface_status(ownedSurface_) != CAIRO_STATUS_SUCCESS
        || cairo_image_surface_get_width(ownedSurface_) == 0 || cairo_image_surface_get_height(ownedSurface_) == 0)
        return nullptr;
    // Saves are unwound before the surface is handed over, leaving savedStates_ empty for the
    // fresh context.
    while (!savedStates_.empty())
        restore();
    cairo_destroy(cr_);
    cairo_surface_t* surface = ownedSurface_;
    // What is left is an empty context, so nothing can draw on the image.
    ownedSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    cr_ = cairo_create(ownedSurface_);
    cairo_get_matrix(cr_, &base_);
    // Size and state start over, so the emptied context reports a zero size and default colours.
    size_ = Size();
    state_ = State();
    auto image = Image::adoptSurface(surface, scale_);
    cairo_surface_destroy(surface);
    return image;
}

ErrorOr<std::vector<uint8_t>> GraphicsContext::encodePNG() const
{
    // Encoding goes through a snapshot, so the context can keep drawing; when makeImage has
    // nothing, as on a borrowed or zero-sized context, the result is an Unreadable error.
    auto image = makeImage();
    if (!image)
        return Error(Image::errorDomain, Image::Unreadable, "nothing to encode");
    return image->encodePNG();
}

}  // namespace platform
