/*
 * Draws the shared control artwork directly into a GraphicsContext. Colours come either from
 * ControlStyle constants or from a base colour passed in, lightened or darkened by shade.
 * drawGloss is the common building block: bar backgrounds, bar buttons, alert buttons and some
 * sheet buttons layer borders and edge lines around it. Every clip is undone by a
 * GraphicsStateSaver before its routine returns, while some fill and stroke colours are set
 * outside a saver and stay on the context.
 */
#include "platform/ui/controls/ControlPainter.h"

#include "platform/gfx/Gradient.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/ui/controls/ControlStyle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Extends the gradient past both end points so it fills the whole clip, not just the strip between
// them.
constexpr Gradient::Extension bothEnds {true, true};

// Replaces the current path and intersects the clip with it; a radius of zero or less gives a
// plain rectangle.
void clipToRounded(GraphicsContext& context, const Rect& rect, float radius)
{
    context.beginPath();
    if (radius > 0)
        context.addRoundedRect(rect, radius);
    else
        context.addRect(rect);
    context.clip();
}

// An × of two strokes through center, each reaching `half` along both axes.
void strokeCross(GraphicsContext& context, Point center, float half, float width, Color color)
{
    context.setStrokeColor(color);
    context.setLineWidth(width);
    context.beginPath();
    context.moveTo({center.x - half, center.y - half});
    context.addLineTo({center.x + half, center.y + half});
    context.moveTo({center.x + half, center.y - half});
    context.addLineTo({center.x - half, center.y + half});
    context.strokePath();
}

// Runs from the rect's top edge to its bottom edge at its horizontal centre. Because the gradient
// is extended at both ends, the caller must clip it.
void verticalGradient(GraphicsContext& context, const Rect& rect, Color top, Color bottom)
{
    context.drawLinearGradient(Gradient::between(top, bottom), {rect.midX(), rect.minY()}, {rect.midX(), rect.maxY()}, bothEnds);
}

}  // namespace

// The mix target carries the colour's own alpha, so blending does not pull the alpha toward
// opaque. |amount| is the mix fraction; for example, -0.35 blends 35% toward black.
Color ControlPainter::shade(Color color, float amount)
{
    Color target = amount >= 0 ? Color::white().withAlpha(color.alpha) : Color::black().withAlpha(color.alpha);
    return Color::interpolate(color, target, std::fabs(amount));
}

Color ControlPainter::barBaseColor(BarStyle style, std::optional<Color> tint)
{
    // A tint overrides every style, the translucent one included, and its own alpha is used as
    // given.
    if (tint)
        return *tint;
    switch (style) {
    case BarStyle::Default:
        return ControlStyle::BarTint;
    case BarStyle::Black:
        return ControlStyle::BarBlackTint;
    case BarStyle::BlackTranslucent:
        return ControlStyle::BarBlackTint.withAlpha(ControlStyle::BarTranslucentAlpha);
    }
    // Reached only for values outside the three enumerators.
    return ControlStyle::BarTint;
}

void ControlPainter::drawGloss(GraphicsContext& context, const Rect& rect, Color base, float radius)
{
    GraphicsStateSaver saver(context);
    clipToRounded(context, rect, radius);
    // The upper half fades from 45% lightened to 18% lightened, and the lower half from the base
    // to 8% darker. The lower height is whatever the upper half leaves, so the two halves always
    // add up to the full rect.
    Rect upper {rect.origin, {rect.width(), rect.height() / 2}};
    Rect lower {rect.x(), upper.maxY(), rect.width(), rect.height() - upper.height()};
    {
        GraphicsStateSaver upperSaver(context);
        // Each half is clipped separately so its extended gradient cannot spill into the other
        // half.
        context.clipToRect(upper);
        verticalGradient(context, upper, shade(base, 0.45f), shade(base, 0.18f));
    }
    {
        GraphicsStateSaver lowerSaver(context);
        context.clipToRect(lower);
        verticalGradient(context, lower, base, shade(base, -0.08f));
    }
}

void ControlPainter::drawBarBackground(GraphicsContext& context, const Rect& rect, BarStyle style, std::optional<Color> tint)
{
    Color base = barBaseColor(style, tint);
    drawGloss(context, rect, base);
    // A light line along the top edge and a dark one along the bottom give the bar its bevel.
    GraphicsStateSaver saver(context);
    // The edge lines are 0.1 and 0.2 more opaque than the base, capped at 1, so they still show on
    // a translucent bar.
    context.setFillColor(shade(base, 0.55f).withAlpha(std::min(1.0f, base.alpha + 0.1f)));
    context.fillRect({rect.x(), rect.y(), rect.width(), 1});
    context.setFillColor(shade(base, -0.45f).withAlpha(std::min(1.0f, base.alpha + 0.2f)));
    context.fillRect({rect.x(), rect.maxY() - 1, rect.width(), 1});
}

void ControlPainter::drawBarButton(GraphicsContext& context, const Rect& rect, Color base, bool highlighted)
{
    constexpr float radius = 5;
    // Pressing deepens the darkening of the fill from 12% to 35%.
    Color fill = highlighted ? shade(base, -0.35f) : shade(base, -0.12f);
    {
        // A faint white line below the button makes it look pressed into the bar.
        GraphicsStateSaver saver(context);
        context.setFillColor(Color::fromWhite(1, 0.25f));
        context.beginPath();
        context.addRoundedRect(rect.offset(0, 1), radius);
        context.fillPath();
    }
    // This dark rounded rect forms the border: the gloss over it is inset by 1 with radius 4,
    // leaving a one-point dark ring. Both layers are forced opaque, so translucent bar colours
    // still give solid buttons.
    context.setFillColor(shade(base, -0.55f).withAlpha(1));
    context.beginPath();
    context.addRoundedRect(rect, radius);
    context.fillPath();
    drawGloss(context, rect.inset(1, 1), fill.withAlpha(1), radius - 1);
}

void ControlPainter::drawRoundedButton(GraphicsContext& context, const Rect& rect, bool highlighted)
{
    constexpr float radius = ControlStyle::ButtonCornerRadius;
    // Insetting by half a point centres the one-point stroke on whole points of an integer rect
    // rather than straddling two.
    Rect inner = rect.inset(0.5f, 0.5f);
    {
        GraphicsStateSaver saver(context);
        clipToRounded(context, inner, radius);
        if (highlighted)
            verticalGradient(context, inner, ControlStyle::SelectionTop, ControlStyle::SelectionBottom);
        else
            verticalGradient(context, inner, ControlStyle::ButtonFillTop, ControlStyle::ButtonFillBottom);
    }
    context.setStrokeColor(ControlStyle::ButtonBorderColor);
    context.setLineWidth(1);
    context.beginPath();
    context.addRoundedRect(inner, radius);
    context.strokePath();
}

void ControlPainter::drawAlertPanel(GraphicsContext& context, const Rect& rect)
{
    constexpr float radius = ControlStyle::AlertCornerRadius;
    // The 2-point border is centred on the inner path, so its outer edge sits half a point inside
    // rect. The shadow is offset 3 points down, with a radius one larger.
    Rect inner = rect.inset(1.5f, 1.5f);
    {
        GraphicsStateSaver saver(context);
        context.setFillColor({0, 0, 0, 0.35f});
        context.beginPath();
        context.addRoundedRect(rect.offset(0, 3), radius + 1);
        context.fillPath();
    }
    context.setFillColor(ControlStyle::AlertFill);
    context.beginPath();
    context.addRoundedRect(inner, radius);
    context.fillPath();
    {
        // The glassy top: an elliptical sheen over the upper part of the panel.
        GraphicsStateSaver saver(context);
        clipToRounded(context, inner, radius);
        // The ellipse is 1.5 times as wide as the panel, centred on its top edge and reaching 40
        // points below it. Clipped to both the ellipse and the panel, the 40-point gradient gets a
        // curved lower edge.
        Rect sheen {inner.x() - inner.width() * 0.25f, inner.y() - 40, inner.width() * 1.5f, 80};
        context.beginPath();
        context.addEllipseInRect(sheen);
        context.clip();
        verticalGradient(context, {inner.x(), inner.y(), inner.width(), 40}, Color::fromWhite(1, 0.38f), Color::fromWhite(1, 0.08f));
    }
    context.setStrokeColor(ControlStyle::AlertBorder);
    context.setLineWidth(2);
    context.beginPath();
    context.addRoundedRect(inner, radius);
    context.strokePath();
}

void ControlPainter::drawAlertButton(GraphicsContext& context, const Rect& rect, bool cancel, bool highlighted)
{
    Color base = cancel ? ControlStyle::AlertCancelFill : ControlStyle::AlertButtonFill;
    // A pressed alert button is lightened by 35%.
    if (highlighted)
        base = shade(base, 0.35f);
    constexpr float radius = 6;
    drawGloss(context, rect, base, radius);
    context.setStrokeColor(Color::fromWhite(0, 0.5f));
    context.setLineWidth(1);
    context.beginPath();
    context.addRoundedRect(rect.inset(0.5f, 0.5f), radius);
    context.strokePath();
}

void ControlPainter::drawSheetButton(GraphicsContext& context, const Rect& rect, SheetButtonKind kind, bool highlighted)
{
    constexpr float radius = 9;
    Rect inner = rect.inset(0.5f, 0.5f);
    {
        GraphicsStateSaver saver(context);
        clipToRounded(context, inner, radius);
        // The highlight replaces the kind's own fill, so a pressed destructive or cancel button
        // looks like any other pressed one.
        if (highlighted) {
            verticalGradient(context, inner, ControlStyle::SelectionTop, ControlStyle::SelectionBottom);
        } else if (kind == SheetButtonKind::Destructive) {
            // drawGloss adds its own clip inside this one and restores it before returning.
            drawGloss(context, inner, ControlStyle::DestructiveBottom, radius);
        } else if (kind == SheetButtonKind::Cancel) {
            drawGloss(context, inner, Color::fromWhite(0.2f), radius);
        } else {
            verticalGradient(context, inner, Color::white(), Color::fromWhite(0.85f));
        }
    }
    context.setStrokeColor(Color::fromWhite(0, 0.7f));
    context.setLineWidth(1);
    context.beginPath();
    context.addRoundedRect(inner, radius);
    context.strokePath();
}

void ControlPainter::drawSelection(GraphicsContext& context, const Rect& rect)
{
    GraphicsStateSaver saver(context);
    context.clipToRect(rect);
    verticalGradient(context, rect, ControlStyle::SelectionTop, ControlStyle::SelectionBottom);
}

void ControlPainter::drawGlyph(GraphicsContext& context, Glyph glyph, const Rect& rect, Color color)
{
    GraphicsStateSaver saver(context);
    constexpr double pi = std::numbers::pi;
    Point c = rect.center();
    // The shorter side sets every proportion, so the glyph keeps its shape and stays centred in a
    // non-square rect.
    float s = std::min(rect.width(), rect.height());
    context.setFillColor(color);
    context.setStrokeColor(color);
    context.beginPath();
    switch (glyph) {
    case Glyph::Action: {
        // An open box with an arrow curving out of it.
        float w = s * 0.8f, h = s * 0.5f;
        // The box sits 0.2·s below centre and is stroked with its top-right open. The stroke
        // starts 0.35 of the way along the top, runs round the left, bottom and right sides, and
        // stops 45% of the way down the right side, leaving room for the arrow.
        Rect box {c.x - w / 2, c.y - h / 2 + s * 0.2f, w, h};
        context.setLineWidth(2);
        context.moveTo({box.x() + w * 0.35f, box.y()});
        context.addLineTo({box.x(), box.y()});
        context.addLineTo({box.x(), box.maxY()});
        context.addLineTo({box.maxX(), box.maxY()});
        context.addLineTo({box.maxX(), box.y() + h * 0.45f});
        context.strokePath();
        context.beginPath();
        context.moveTo({box.x() + w * 0.3f, box.y() + h * 0.8f});
        // The shaft curves from inside the box up to the level c.y − 0.3·s. The filled triangle
        // that follows points right, with its tip 0.12·w past the box and its base spanning
        // ±0.17·s around that level.
        context.addArcToPoint({box.x() + w * 0.35f, c.y - s * 0.3f}, {box.maxX() - 2, c.y - s * 0.3f}, s * 0.35);
        context.addLineTo({box.maxX() - w * 0.15f, c.y - s * 0.3f});
        context.strokePath();
        context.beginPath();
        context.moveTo({box.maxX() - w * 0.15f, c.y - s * 0.47f});
        context.addLineTo({box.maxX() + w * 0.12f, c.y - s * 0.3f});
        context.addLineTo({box.maxX() - w * 0.15f, c.y - s * 0.13f});
        context.closePath();
        context.fillPath();
        break;
    }
    case Glyph::Refresh: {
        float r = s * 0.32f;
        context.setLineWidth(s * 0.12f);
        // The arc spans 1.8π, leaving a 0.2π gap. The arrowhead sits at the arc's start angle,
        // −0.35π, which is computed again below as end.
        context.addArc(c, r, -pi * 0.35, pi * 1.45, false);
        context.strokePath();
        double end = -pi * 0.35;
        Point tip {c.x + float(r * std::cos(end)), c.y + float(r * std::sin(end))};
        float a = s * 0.2f;
        context.beginPath();
        context.moveTo({tip.x - a, tip.y - a * 0.9f});
        context.addLineTo({tip.x + a * 0.75f, tip.y - a * 0.25f});
        context.addLineTo({tip.x - a * 0.15f, tip.y + a});
        context.closePath();
        context.fillPath();
        break;
    }
    case Glyph::Stop:
        strokeCross(context, c, s * 0.3f, s * 0.13f, color);
        break;
    case Glyph::Magnifier: {
        float r = s * 0.28f;
        // The lens is shifted 0.1·s up and to the left. The handle starts on its rim at 45° (0.7·r
        // ≈ r·cos 45°) and ends 0.38·s down and right of centre, with a thicker line.
        Point lens {c.x - s * 0.1f, c.y - s * 0.1f};
        context.setLineWidth(s * 0.12f);
        context.addEllipseInRect({lens.x - r, lens.y - r, 2 * r, 2 * r});
        context.strokePath();
        context.beginPath();
        context.setLineWidth(s * 0.16f);
        context.moveTo({lens.x + r * 0.7f, lens.y + r * 0.7f});
        context.addLineTo({c.x + s * 0.38f, c.y + s * 0.38f});
        context.strokePath();
        break;
    }
    case Glyph::ClearCircle: {
        // A filled disc covering the full square, with a white cross drawn on top; strokeCross
        // leaves the stroke colour white until the saver restores it.
        context.addEllipseInRect({c.x - s / 2, c.y - s / 2, s, s});
        context.fillPath();
        strokeCross(context, c, s * 0.2f, s * 0.12f, Color::white());
        break;
    }
    // An up arrow: the point is 0.4·s above centre, the wings are at centre level 0.35·s to either
    // side, and the stem is half as wide and reaches 0.35·s below centre.
    case Glyph::Shift: {
        float w = s * 0.7f;
        context.moveTo({c.x, c.y - s * 0.4f});
        context.addLineTo({c.x + w / 2, c.y});
        context.addLineTo({c.x + w / 4, c.y});
        context.addLineTo({c.x + w / 4, c.y + s * 0.35f});
        context.addLineTo({c.x - w / 4, c.y + s * 0.35f});
        context.addLineTo({c.x - w / 4, c.y});
        context.addLineTo({c.x - w / 2, c.y});
        context.closePath();
        context.fillPath();
        break;
    }
    case Glyph::Delete: {
        float w = s * 0.9f, h = s * 0.55f;
        // The body starts h/2 to the right of the left tip, so the edges of the pointed end run at
        // 45°. The white cross sits one point right of the body's centre, with a fixed 1.5-point
        // stroke.
        Rect body {c.x - w / 2 + h / 2, c.y - h / 2, w - h / 2, h};
        context.moveTo({c.x - w / 2, c.y});
        context.addLineTo({body.x(), body.y()});
        context.addLineTo({body.maxX(), body.y()});
        context.addLineTo({body.maxX(), body.maxY()});
        context.addLineTo({body.x(), body.maxY()});
        context.closePath();
        context.fillPath();
        strokeCross(context, {body.midX() + 1, c.y}, h * 0.22f, 1.5f, Color::white());
        break;
    }
    }
}

}  // namespace platform
