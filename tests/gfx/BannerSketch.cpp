/*
 * Drawing recipes for the classic banner, built from GraphicsContext calls. drawShine lays white,
 * then a vertical gradient that runs from the base colour at reduced alpha to the base colour and
 * extends past its end. drawBevelledImage clips the image to a rounded rectangle, then strokes a
 * half-point outline around it: dark on the left and top, light on the right and bottom, dark
 * again on the lower-left corner. drawTextBanner combines the shine, a bevelled icon and measured
 * text. sampleIcon supplies an icon image to put in it.
 */
#include "BannerSketch.h"

#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"

#include <numbers>

namespace banner_sketch {

using namespace platform;

void drawShine(GraphicsContext& context, Size size, Color base, float initialAlpha, float endPointY)
{
    context.setFillColor(Color::white());
    // The white ground shows through the translucent top of the gradient and lightens it.
    context.fillRect(Rect(0, 0, size.width, size.height));
    Gradient gradient = Gradient::between(base.withAlpha(initialAlpha), base);
    // The gradient runs from y = 0 to height·endPointY, for example 50·0.4375 = 21.875. Because
    // afterEnd is set, everything below that line is painted in the solid base colour.
    context.drawLinearGradient(gradient, Point(size.width * 0.5f, 0), Point(size.width * 0.5f, size.height * endPointY),
                               {.beforeStart = false, .afterEnd = true});
}

void drawBevelledImage(GraphicsContext& context, const Image& image, Point at, float r)
{
    constexpr double pi = std::numbers::pi;
    float w = image.size().width, h = image.size().height;
    float x = at.x, y = at.y;
    {
        // The clip sits half a point in from the image origin, and its corner radius grows by half
        // a point. The path runs down the left edge, along the bottom, up the right edge and
        // across the top.
        float rc = r + 0.5f;
        float x0 = x + 0.5f, y0 = y + 0.5f, x1 = x0 + w, y1 = y0 + h;
        // The saver scopes the clip to the image draw alone, so the outline strokes below are not
        // clipped.
        GraphicsStateSaver saver(context);
        context.moveTo({x0, y0 + rc});
        context.addArcToPoint({x0, y1}, {x0 + rc, y1}, rc);
        context.addArcToPoint({x1, y1}, {x1, y1 - rc}, rc);
        context.addArcToPoint({x1, y0}, {x1 - rc, y0}, rc);
        context.addArcToPoint({x0, y0}, {x0, y0 + rc}, rc);
        context.clip();
        context.drawImage(image, Point(x, y));
    }
    // The outline's edges lie a quarter point inside the footprint. For x = 4 and w = 38, xL =
    // 4.25 and xR = 4 + 38 + 0.75 = 42.75, so the footprint is one point wider than the image.
    float xL = x + 0.25f, yT = y + 0.25f;
    float xR = float(double(x) + w + 1.0 - 0.25), yB = float(double(y) + h + 1.0 - 0.25);
    Point leftTop {xL + r, yT + r}, rightTop {xR - r, yT + r}, leftBottom {xL + r, yB - r};
    Color dark = Color::fromWhite(0.4f), light = Color::fromWhite(0.937f);
    context.setLineWidth(0.5);

    // The dark stroke climbs the left edge, turns the top-left corner, then runs along the top. In
    // y-down space 3π/2 is the top of the circle, so the arc ends halfway round the top-right
    // corner, at 7π/4.
    context.setStrokeColor(dark);
    context.moveTo({xL, leftBottom.y});
    context.addArcToPoint({xL, yT}, {leftTop.x, yT}, r);
    context.addArc(rightTop, r, 3 * pi / 2, 7 * pi / 4, false);
    context.strokePath();

    // The light stroke finishes the top-right corner, descends the right edge and rounds the
    // bottom-right corner. It then continues along the bottom to the lower-left corner's arc,
    // covering it from π/2 to 3π/4.
    context.setStrokeColor(light);
    context.addArc(rightTop, r, 7 * pi / 4, 2 * pi, false);
    context.addArcToPoint({xR, yB}, {rightTop.x, yB}, r);
    context.addArc(leftBottom, r, pi / 2, 3 * pi / 4, false);
    context.strokePath();

    context.setStrokeColor(dark);
    // The last eighth of the lower-left corner, from 3π/4 to π, ends where the first dark stroke
    // began on the left edge.
    context.addArc(leftBottom, r, 3 * pi / 4, pi, false);
    context.strokePath();
}

std::shared_ptr<Image> sampleIcon(float scale)
{
    // The icon is 38×38 points at the requested scale. Both gradient extensions are on, so the
    // corners beyond the diagonal's ends are filled too.
    auto context = GraphicsContext::createImageContext(Size(38, 38), scale);
    context->drawLinearGradient(Gradient({{0, Color(0.95f, 0.45f, 0.1f)}, {1, Color(0.15f, 0.3f, 0.85f)}}), Point(0, 0),
                                Point(38, 38), {.beforeStart = true, .afterEnd = true});
    context->setFillColor(Color::white());
    // The 16-point disc is centred at (19, 19).
    context->addEllipseInRect(Rect(11, 11, 16, 16));
    context->fillPath();
    return context->makeImage();
}

void drawTextBanner(GraphicsContext& context, Size size, const Image& icon, std::string_view text)
{
    float W = size.width, H = size.height;
    drawShine(context, size, defaultBackground);
    // The footprint adds one point to each side, matching the outline's extent in
    // drawBevelledImage.
    Size iconFootprint(icon.size().width + 1, icon.size().height + 1);
    // The icon sits 4 points from the left and is centred vertically by its footprint.
    drawBevelledImage(context, icon, Point(4, (H - iconFootprint.height) * 0.5f), 6.5f);

    auto bold = Font::withName("Helvetica-Bold", 13);
    // Text starts after the icon, a 4-point margin and an 8-point gap, and must end 12 points from
    // the right edge.
    float X = iconFootprint.width + 4 + 8;
    float R = W - 4 - 8;
    Size T = TextLayout::measure(text, *bold, Size(R - X, H));
    auto labelFont = Font::withName("Helvetica", 9.5f);
    std::string_view label = "Ads by Adwick";
    Size L = TextLayout::measure(label, *labelFont);
    // The label is shown only while the text block is at most 24 points tall. With it, the block
    // becomes text, a 4-point gap and the label, and the whole is centred vertically. For example,
    // H = 50 with heights 16 and 11 gives Y = (50 − 31)/2 = 9.5.
    bool showsLabel = T.height <= 24;
    float total = showsLabel ? T.height + 4 + L.height : T.height;
    float Y = (H - total) * 0.5f;
    context.setFillColor(Color::white());
    TextLayout::draw(context, text, Rect(X, Y, T.width, T.height), *bold);
    if (showsLabel)
        TextLayout::draw(context, label, Rect(R - L.width, Y + T.height + 4, L.width, L.height), *labelFont);
}

}  // namespace banner_sketch
