#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Gradient.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/LineCap.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Size.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Drawing in points with y growing downwards, on a Cairo surface whose pixels
// are `scale` times finer. Paths, clipping, colours, line width and the
// transform behave as on the phone: path points are placed with the transform
// current when they are added, fill/stroke/clip consume the path, and
// save()/restore() keep the transform, clip, colours, line width and alpha but
// not the path.
class GraphicsContext {
public:
    // An offscreen bitmap of size × scale pixels (rounded up), transparent
    // unless opaque (then it starts white). Zero, negative or non-finite sizes give
    // an empty context whose drawing does nothing; sides are limited to
    // maximumPixelSide.
    static std::unique_ptr<GraphicsContext> createImageContext(Size, float scale = 1, bool opaque = false);
    // Draws through an existing Cairo context whose user space is in points
    // (the caller has already scaled it); its state is saved now and restored
    // when this object goes away.
    static std::unique_ptr<GraphicsContext> createForCairo(cairo_t*, Size, float scale);

    static constexpr int maximumPixelSide = 4096;

    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    Size size() const { return size_; }
    float scale() const { return scale_; }

    void save();
    // Unbalanced restores are ignored.
    void restore();

    void concatenate(const AffineTransform&);
    void translate(float dx, float dy);
    void scaleBy(float sx, float sy);
    void rotate(double angle);
    // The transform from user space to points of this context.
    AffineTransform currentTransform() const;

    // Paths.
    void beginPath();
    void moveTo(Point);
    void addLineTo(Point);
    // The arc of the given radius tangent to the line from the current point
    // to p1 and to the line from p1 to p2; a straight line joins the current
    // point to the first tangent point. Collinear points or a zero radius add a
    // line to p1.
    void addArcToPoint(Point p1, Point p2, double radius);
    // An arc around center from startAngle to endAngle (radians). The flag has
    // the phone's y-up meaning: clockwise = false draws with increasing angle,
    // which on this y-down surface turns clockwise. A line joins the current
    // point, if any, to the start of the arc.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    void addRect(const Rect&);
    void addRoundedRect(const Rect&, double radius);
    void addEllipseInRect(const Rect&);
    std::optional<Point> currentPoint() const;

    // Intersects the clip with the current path, then clears the path.
    void clip();
    void clipToRect(const Rect&);
    Rect clipBoundingBox() const;

    void fillPath();
    void strokePath();
    void fillRect(const Rect&);
    void strokeRect(const Rect&);
    // Makes the rect transparent (ignores the fill colour and alpha).
    void clearRect(const Rect&);

    void setFillColor(const Color&);
    void setStrokeColor(const Color&);
    void setLineWidth(double);
    void setLineCap(LineCap);
    void setLineJoin(LineJoin);
    // Multiplies everything drawn afterwards; clamped to 0…1.
    void setAlpha(float);
    Color fillColor() const;
    Color strokeColor() const;
    double lineWidth() const;

    // Paints the gradient from start to end over the whole clip; beyond either
    // end only where the extension asks for it.
    void drawLinearGradient(const Gradient&, Point start, Point end, Gradient::Extension = {});

    // Draws the image upright, stretched to fill rect.
    void drawImage(const Image&, const Rect&);
    // Draws the image upright at its own size in points.
    void drawImage(const Image&, Point);
    // Draws the image with its first row at the bottom of rect, as a y-up
    // drawing call puts it; code that flips the axis itself before drawing
    // (translate to the bottom, scale by -1) sees it upright again.
    void drawImageFlipped(const Image&, const Rect&);

    // A copy of the pixels so far. Null for an empty or failed context or one
    // that wraps a Cairo context it does not own.
    std::shared_ptr<Image> makeImage() const;
    // The pixels as an image without copying them, for a context that is
    // done: it becomes empty and draws nothing afterwards. Null where
    // makeImage would give null.
    std::shared_ptr<Image> takeImage();
    ErrorOr<std::vector<uint8_t>> encodePNG() const;

    // For code in the platform that draws with Cairo directly (text, the
    // compositor). Keep save/restore balanced around its use.
    cairo_t* cairo() const { return cr_; }

    // True while a singular transform is in force: nothing draws.
    bool drawsNothing() const { return state_.degenerate; }

    // Colours with the current alpha applied, as they reach the surface.
    Color effectiveFillColor() const;
    Color effectiveStrokeColor() const;

private:
    GraphicsContext(cairo_t*, cairo_surface_t* ownedSurface, Size, float scale);

    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        float alpha = 1;
        // A singular transform was set: nothing draws until restore().
        bool degenerate = false;
    };

    void setSource(const Color&);
    void paintSurface(cairo_surface_t*, const Rect& destination, bool flipped, int pixelWidth, int pixelHeight);

    cairo_t* cr_;
    cairo_surface_t* ownedSurface_;
    cairo_matrix_t base_;
    Size size_;
    float scale_;
    State state_;
    std::vector<State> savedStates_;
};

}  // namespace platform
