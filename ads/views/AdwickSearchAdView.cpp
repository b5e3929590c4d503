/*
 * Builds a search ad's banner once, when setAd runs. compose places the label, icon tile and
 * search bar. The bar is then snapshotted and painted with the label over the tile background into
 * one image view. drawRect only paints that image. A tap asks the ad's delegate to show the search
 * page and does not report a click.
 */
#include "ads/views/AdwickSearchAdView.h"

#include "ads/core/AdwickAd.h"
#include "ads/landing/AdwickSearchBar.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/Clock.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/SearchBar.h"

using namespace platform;

std::shared_ptr<AdwickSearchAdView> AdwickSearchAdView::create(const Rect& frame)
{
    return std::shared_ptr<AdwickSearchAdView>(new AdwickSearchAdView(frame));
}

AdwickSearchAdView::AdwickSearchAdView(const Rect& frame) : AdwickOldSchoolSingleAdView(frame) {}

AdwickSearchAdView::~AdwickSearchAdView() = default;

// For bounds 320×50 and a 36×12 label, the label sits at x 280, y 19 and is 26.4 high. With no
// icon the bar runs from 0 and is 320 − 36 − 4 = 280 wide; with an icon it starts at the tile's
// right edge.
AdwickSearchAdView::Composition AdwickSearchAdView::compose(Size bounds, std::optional<Size> icon, Size label)
{
    const float W = bounds.width, H = bounds.height;
    Composition c;
    c.label = Rect(W - labelInset - label.width, (H - label.height) * 0.5f, label.width, static_cast<float>(double(label.height) * 2.2));
    float barX = 0;
    if (icon) {
        c.tile = rectForTileOfSize(*icon, Rect(Point(0, 0), bounds));
        barX = c.tile->x() + c.tile->width();
    }
    c.searchBar = Rect(barX, 0, W - barX - label.width - labelInset, H);
    return c;
}

void AdwickSearchAdView::setAd(std::shared_ptr<AdwickAd> ad)
{
    AdwickOldSchoolSingleAdView::setAd(std::move(ad));
    composeSearchAdImage();
}

void AdwickSearchAdView::composeSearchAdImage()
{
    // The old image is dropped first, so that an ad set to null draws nothing.
    searchAdImage_.reset();
    if (!ad_)
        return;
    const Size size = bounds().size;
    const float scale = Screen::mainScreen().scale();
    const auto& icon = ad_->userImage();

    auto labelFont = Font::withName("Helvetica", labelFontSize);
    std::string label = AdwickLocalizer::sharedLocalizer().localizedStringForKey("Ads by Adwick");
    // If the font is missing, the label measures zero and is not drawn.
    Size L = labelFont ? TextLayout::measure(label, *labelFont, Size(labelWidth, size.height)) : Size();
    Composition c = compose(size, icon ? std::optional<Size>(icon->size()) : std::nullopt, L);

    auto bar = SearchBar::create(c.searchBar);
    bar->setTintColor(ad_->backgroundColor());
    // The placeholder is the ad's text cut to maximumTextBytes, or empty when there is no text.
    bar->setPlaceholder(std::string(UTF8::prefix(ad_->text().value_or(""), maximumTextBytes)));
    std::shared_ptr<Image> barImage = Compositor::snapshot(*bar, scale, Clock::shared().now());
    // The background is made from the icon and the bar before the bar is released.
    auto background = AdwickSearchBar::tileImageViewWithFrame(Rect(0, 0, size.width, size.height), icon, *bar);
    bar.reset();

    // The picture is rendered at the screen's scale, so it stays sharp on high-density screens.
    auto context = GraphicsContext::createImageContext(size, scale);
    Compositor::renderView(*context, *background, Clock::shared().now());
    // A failed snapshot just leaves the bar's area showing the background.
    if (barImage)
        context->drawImage(*barImage, c.searchBar);
    // The fill colour set here is the one the label is drawn in.
    context->setFillColor(ad_->textColor());
    if (labelFont)
        TextLayout::draw(*context, label, c.label, *labelFont);
    searchAdImage_ = ImageView::create(Rect(Point(0, 0), size), context->makeImage());
    setNeedsDisplay();
}

void AdwickSearchAdView::drawRect(GraphicsContext& context, const Rect& rect)
{
    // The first drawing starts the clock for touch times, whether or not the image exists yet.
    markFirstRender();
    if (searchAdImage_)
        searchAdImage_->drawRect(context, rect);
    // The accounting pixel is requested on each drawing of an ad.
    if (ad_)
        ad_->loadAccountingPixel();
}

void AdwickSearchAdView::clickDidHappen()
{
    // The touches stay recorded; a search ad reports its search, not the tap.
    if (!ad_)
        return;
    // The local copy keeps the ad alive for the delegate call, even if ad_ is replaced during it.
    auto ad = ad_;
    // The search page's placeholder is the ad's own search placeholder, falling back to its text.
    const auto& placeholder = ad->searchPlaceholder() ? ad->searchPlaceholder() : ad->text();
    if (auto controller = ad->adDelegate())
        controller->displaySearchWithAd(*ad, placeholder, ad->searchHelpURL());
}
