/*
 * Draws and handles the classic single banner: an image banner, or a glossy shine in the ad's
 * colour that, for text ads, also carries a bevelled icon, the text and an attribution label. The
 * flex views reuse its static shine, clip and bevel helpers. The first drawing of a ready ad
 * stamps the date that times touches; a touch ending inside sends the stored history to the
 * controller.
 */
#include "ads/views/AdwickOldSchoolSingleAdView.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickController.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ImageView.h"

#include <algorithm>
#include <numbers>

using namespace platform;

std::shared_ptr<AdwickOldSchoolSingleAdView> AdwickOldSchoolSingleAdView::create(const Rect& frame)
{
    return std::shared_ptr<AdwickOldSchoolSingleAdView>(new AdwickOldSchoolSingleAdView(frame));
}

AdwickOldSchoolSingleAdView::AdwickOldSchoolSingleAdView(const Rect& frame) : AdwickSingleAdView(frame) {}

AdwickOldSchoolSingleAdView::~AdwickOldSchoolSingleAdView() = default;

void AdwickOldSchoolSingleAdView::setAd(std::shared_ptr<AdwickAd> ad)
{
    AdwickSingleAdView::setAd(std::move(ad));
    // The action icon follows the ad: with no ad or no action image, the icon view is sized zero.
    setActionIcon(ad_ ? ad_->actionImage() : nullptr);
    setNeedsDisplay();
}

void AdwickOldSchoolSingleAdView::setActionIcon(std::shared_ptr<const Image> icon)
{
    // The old icon view is removed first, so icons do not pile up when the ad changes.
    if (auto previous = clickAnimationView())
        previous->removeFromSuperview();
    Size size = icon ? icon->size() : Size();
    Rect b = bounds();
    auto iconView = ImageView::create(
        Rect(b.width() - iconInset - size.width, (b.height() - size.height) * 0.5f, size.width, size.height), std::move(icon));
    addSubview(iconView);
    setClickAnimationView(iconView);
}

double AdwickOldSchoolSingleAdView::timeIntervalSinceFirstRender() const
{
    if (!dateOfFirstRender_)
        return 0.0;
    return Date::now().timeIntervalSince(*dateOfFirstRender_);
}

void AdwickOldSchoolSingleAdView::drawRect(GraphicsContext& context, const Rect&)
{
    // Nothing is drawn, not even the background, until the ad is ready; the first-render date
    // waits with it.
    if (!ad_ || !ad_->readyForDisplay())
        return;
    markFirstRender();
    if (ad_->medium() == AdwickAd::ImageBanner) {
        if (const auto& banner = ad_->userImage())
            context.drawImage(*banner, Point(0, 0));
        // The accounting pixel is loaded only for image banners, on every drawing.
        ad_->loadAccountingPixel();
    } else {
        drawShineBackgroundWithBaseColor(context, ad_->backgroundColor());
    }
    if (ad_->medium() != AdwickAd::TextAd)
        return;
    drawTextAd(context, *ad_);
}

void AdwickOldSchoolSingleAdView::markFirstRender()
{
    if (!dateOfFirstRender_)
        dateOfFirstRender_ = Date::now();
    if (ad_)
        ad_->noteDrawn();
}

void AdwickOldSchoolSingleAdView::drawTextAd(GraphicsContext& context, const AdwickAd& ad)
{
    float W = bounds().width(), H = bounds().height();
    Size S;
    if (const auto& icon = ad.userImage()) {
        S = sizeWithBevelsAndRoundedCornersForImage(*icon);
        drawImage(context, *icon, Point(iconInset, (H - S.height) * 0.5f), iconCornerRadius);
    }

    auto bold = Font::withName("Helvetica-Bold", 13.0f);
    if (!bold)
        return;
    float actionWidth = ad.actionImage() ? ad.actionImage()->size().width : 0;
    // Without an icon S is zero, so the text starts at iconInset + textGap; it ends textGap before
    // the action image, which sits iconInset from the right.
    float X = S.width + iconInset + textGap;
    float R = W - iconInset - actionWidth - textGap;
    std::string_view text = ad.text() ? UTF8::prefix(*ad.text(), maximumTextBytes) : std::string_view();
    // The text is cut to maximumTextBytes and measured within the width between X and R, never
    // below zero.
    Size T = TextLayout::measure(text, *bold, Size(std::max(0.0f, R - X), H));
    auto labelFont = Font::withName("Helvetica", 9.5f);
    std::string label = AdwickLocalizer::sharedLocalizer().localizedStringForKey("Ads by Adwick");
    Size L = labelFont ? TextLayout::measure(label, *labelFont) : Size();
    TextPlacement placement = placeText(X, R, H, T, L);

    context.setFillColor(ad.textColor());
    TextLayout::draw(context, text, placement.text, *bold);
    if (labelFont && placement.label)
        TextLayout::draw(context, label, *placement.label, *labelFont);
}

AdwickOldSchoolSingleAdView::TextPlacement AdwickOldSchoolSingleAdView::placeText(float left, float right, float height,
                                                                                Size text, Size label)
{
    constexpr float labelGap = 4.0f;
    // The label is shown only under text no taller than maximumTextHeightWithLabel; taller text is
    // centred alone.
    bool showsLabel = text.height <= maximumTextHeightWithLabel;
    float totalHeight = showsLabel ? text.height + labelGap + label.height : text.height;
    // Centres text and label together: height 48, with text 16 high (within the limit) and a label
    // 11 high, gives 31 in all, y = 8.5 and the label's top at 28.5.
    float y = (height - totalHeight) * 0.5f;
    TextPlacement placement {Rect(left, y, text.width, text.height), std::nullopt};
    if (showsLabel)
        placement.label = Rect(right - label.width, y + text.height + labelGap, label.width, label.height);
    return placement;
}

void AdwickOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(GraphicsContext& context, Color base) const
{
    drawShine(context, bounds().size, base, 0.5f, 0.4375f);
}

void AdwickOldSchoolSingleAdView::drawShine(GraphicsContext& context, Size size, Color base, float initialAlpha,
                                            float endPointY)
{
    float W = size.width, H = size.height;
    Gradient gradient = Gradient::between(base.withAlpha(initialAlpha), base);
    // White goes under first, so the translucent top of the gradient blends over white rather than
    // over what lay there before.
    context.setFillColor(Color::white());
    context.fillRect(Rect(0, 0, W, H));
    // Runs from the top to endPointY of the height and keeps the full colour below: the defaults
    // end it 21 points down a 48-point view.
    context.drawLinearGradient(gradient, Point(W * 0.5f, 0), Point(W * 0.5f, H * endPointY), {.afterEnd = true});
}

Size AdwickOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const Image& image)
{
    Size size = image.size();
    return Size(size.width + 1, size.height + 1);
}

void AdwickOldSchoolSingleAdView::drawImage(GraphicsContext& context, const Image& image, Point at, float r)
{
    Bevel bevel;
    bevel.radius = r;
    {
        GraphicsStateSaver saver(context);
        clipToBevelledCorners(context, at, image.size(), bevel);
        context.drawImage(image, at);
    }
    strokeBevel(context, at, image.size(), bevel);
}

void AdwickOldSchoolSingleAdView::clipToBevelledCorners(GraphicsContext& context, Point at, Size imageSize,
                                                        const Bevel& bevel)
{
    float b = bevel.width;
    float rc = b + bevel.radius;
    float x0 = at.x + b, y0 = at.y + b, x1 = x0 + imageSize.width, y1 = y0 + imageSize.height;
    context.beginPath();
    // The path starts on the left edge below the top-left corner and runs round through the
    // bottom-left, bottom-right, top-right and top-left corners.
    context.moveTo({x0, y0 + rc});
    context.addArcToPoint({x0, y1}, {x0 + rc, y1}, rc);
    context.addArcToPoint({x1, y1}, {x1, y1 - rc}, rc);
    context.addArcToPoint({x1, y0}, {x1 - rc, y0}, rc);
    context.addArcToPoint({x0, y0}, {x0, y0 + rc}, rc);
    context.clip();
}

void AdwickOldSchoolSingleAdView::strokeBevel(GraphicsContext& context, Point at, Size imageSize, const Bevel& bevel)
{
    constexpr double pi = std::numbers::pi;
    double b = bevel.width, r = bevel.radius, m = bevel.cornerMeetingPoint;
    // The right and bottom edges are computed in double, as coordinate + size
    // + 2b − b/2, so the light line lands on the same pixel at every scale.
    float xL = float(at.x + b / 2), yT = float(at.y + b / 2);
    float xR = float(double(at.x) + imageSize.width + 2 * b - b / 2);
    float yB = float(double(at.y) + imageSize.height + 2 * b - b / 2);
    float leftX = float(xL + r), rightX = float(xR - r), topY = float(yT + r), bottomY = float(yB - r);
    // a1 and a2 move from the corner's start (m = 0) to its end (m = 1): at the default of 0.5
    // they are 7/4 pi and 3/4 pi.
    double a1 = (1 - m) * 3 * pi / 2 + m * 2 * pi;
    double a2 = (1 - m) * pi / 2 + m * pi;
    GraphicsStateSaver saver(context);
    // The b-wide line is centred b/2 inside the outer edges, so its outer side runs along at and
    // along at plus the image size plus 2b.
    context.setLineWidth(b);

    // Dark: up the left edge, round the top-left corner, along the top and into the top-right
    // corner as far as a1.
    context.setStrokeColor(bevel.dark);
    context.beginPath();
    context.moveTo({xL, bottomY});
    context.addArcToPoint({xL, yT}, {leftX, yT}, r);
    context.addArc({rightX, topY}, r, 3 * pi / 2, a1, false);
    context.strokePath();

    // Light: the rest of the top-right corner, the right edge, the bottom-right corner, the bottom
    // edge and the bottom-left corner as far as a2.
    context.setStrokeColor(bevel.light);
    context.addArc({rightX, topY}, r, a1, 2 * pi, false);
    context.addArcToPoint({xR, yB}, {rightX, yB}, r);
    context.addArc({leftX, bottomY}, r, pi / 2, a2, false);
    context.strokePath();

    context.setStrokeColor(bevel.dark);
    context.addArc({leftX, bottomY}, r, a2, pi, false);
    context.strokePath();
}

Rect AdwickOldSchoolSingleAdView::rectForTileImage(const Image& image, const Rect& parentContainer)
{
    return rectForTileOfSize(image.size(), parentContainer);
}

Rect AdwickOldSchoolSingleAdView::rectForTileOfSize(Size size, const Rect& parentContainer)
{
    // The tile is the image plus one point each way, set 6 points in and centred vertically: a 40
    // by 40 image in a 48-high container gives 41 by 41 at y 3.5.
    return Rect(6.0f, (parentContainer.height() - (size.height + 1)) * 0.5f, size.width + 1, size.height + 1);
}

void AdwickOldSchoolSingleAdView::drawTileImage(GraphicsContext& context, const Image& image, const Rect& rect)
{
    drawImage(context, image, rect.origin, iconCornerRadius);
}

bool AdwickOldSchoolSingleAdView::touchIsInSelf(const Touch& touch) const
{
    Point location = touch.locationInView(this);
    Rect b = bounds();
    // There is no touchable area or ignore period here: any point within the bounds' size counts.
    return Rect(0, 0, b.width(), b.height()).contains(location);
}

void AdwickOldSchoolSingleAdView::touchesBegan(const TouchSet& touches, const Event&)
{
    const Touch* touch = anyTouch(touches);
    if (!touch)
        return;
    setTouched(true);
    recordTouch(*touch, false, *this, timeIntervalSinceFirstRender(), storedTouches_);
}

void AdwickOldSchoolSingleAdView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (const Touch* touch = anyTouch(touches))
        setTouched(touchIsInSelf(*touch));
}

void AdwickOldSchoolSingleAdView::touchesEnded(const TouchSet& touches, const Event&)
{
    const Touch* touch = anyTouch(touches);
    if (!touch)
        return;
    setTouched(false);
    // The end is recorded even outside the bounds; only a touch ending inside becomes a click.
    recordTouch(*touch, true, *this, timeIntervalSinceFirstRender(), storedTouches_);
    if (touchIsInSelf(*touch))
        clickDidHappen();
}

void AdwickOldSchoolSingleAdView::touchesCancelled(const TouchSet&, const Event&) { setTouched(false); }

void AdwickOldSchoolSingleAdView::clickDidHappen()
{
    Value data = Value::dictionary({{"interactions", historyValue(storedTouches_ ? *storedTouches_ : History())}});
    // The history restarts whatever the controller does with the click.
    storedTouches_.reset();
    if (auto controller = this->controller())
        controller->clickWithData(*this, data);
}
