/*
 * Builds the search page's bar in two steps, because subviews need the bar's shared pointer:
 * create makes the view, then build adds the children. With a tile picture, the inner search bar
 * starts at the right edge of the picture's tile rect, and a full-width image view beneath it
 * shows a background made from the bar's own snapshot, with the picture drawn on it. Without a
 * picture, the inner bar fills the frame. The remaining methods forward to the inner bar.
 */
#include "ads/landing/AdwickSearchBar.h"

#include "ads/views/AdwickOldSchoolSingleAdView.h"
#include "platform/core/Clock.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/SearchBarDelegate.h"

#include <cmath>

using namespace platform;

std::shared_ptr<AdwickSearchBar> AdwickSearchBar::create(const Rect& frame, std::shared_ptr<const Image> tileImage, std::optional<Color> tintColor)
{
    auto bar = std::make_shared<AdwickSearchBar>(frame);
    bar->build(std::move(tileImage), tintColor);
    return bar;
}

AdwickSearchBar::AdwickSearchBar(const Rect& frame) : View(frame) {}

void AdwickSearchBar::build(std::shared_ptr<const Image> tileImage, std::optional<Color> tintColor)
{
    Rect frame = this->frame();
    Rect inner = Rect(0, 0, frame.width(), frame.height());
    if (tileImage) {
        // The inner bar begins where the tile ends. For example, a tile ending at x = 40 in a
        // 320-wide frame gives the bar Rect(40, 0, 280, height).
        Rect tile = AdwickOldSchoolSingleAdView::rectForTileImage(*tileImage, frame);
        float left = tile.x() + tile.width();
        searchBar_ = SearchBar::create(Rect(left, 0, frame.width() - left, frame.height()));
        // The tint is set before the snapshot in tileImageViewWithFrame, so the copied strip
        // carries the tint.
        searchBar_->setTintColor(tintColor);
        tileImageView_ = tileImageViewWithFrame(inner, tileImage, *searchBar_);
        tileImageView_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        // This view is added before the search bar at the end of build, so the bar is drawn on top
        // of it.
        addSubview(tileImageView_);
    } else {
        searchBar_ = SearchBar::create(inner);
    }
    searchBar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    searchBar_->setTintColor(tintColor);
    searchBar_->setAutocorrectionType(TextAutocorrectionType::No);
    searchBar_->setAutocapitalizationType(TextAutocapitalizationType::None);
    searchBar_->setShowsCancelButton(true);
    addSubview(searchBar_);
}

AdwickSearchBar::~AdwickSearchBar() = default;

std::shared_ptr<ImageView> AdwickSearchBar::tileImageViewWithFrame(const Rect& frame, const std::shared_ptr<const Image>& image, SearchBar& searchBar)
{
    const float scale = Screen::mainScreen().scale();
    // Laying out first makes the snapshot match the bar's current size and contents.
    searchBar.layoutIfNeeded();
    auto barPicture = Compositor::snapshot(searchBar, scale, Clock::shared().now());
    float stripHeight = searchBar.bounds().height();

    // One pixel column of the bar, then that column side by side, one per point.
    std::shared_ptr<Image> strip;
    // If the snapshot fails, no strip is made and the background stays undrawn, while the picture
    // is still drawn.
    if (barPicture) {
        // The context is 1/scale points wide, which is one pixel. At scale 2 it is 0.5 points, so
        // drawing the snapshot at the origin keeps only its leftmost pixel column.
        auto column = GraphicsContext::createImageContext(Size(1.0f / scale, stripHeight), scale);
        column->drawImage(*barPicture, Point(0, 0));
        strip = column->makeImage();
    }
    auto context = GraphicsContext::createImageContext(frame.size, scale);
    if (strip) {
        // The column is stretched into a one-point rect at each whole x below the width. A
        // 320-wide frame gets 320 draws, at x = 0 through 319.
        for (float x = 0; x < frame.width(); x += 1)
            context->drawImage(*strip, Rect(x, 0, 1, stripHeight));
    }
    if (image)
        AdwickOldSchoolSingleAdView::drawTileImage(*context, *image, AdwickOldSchoolSingleAdView::rectForTileImage(*image, frame));
    return ImageView::create(frame, context->makeImage());
}

std::shared_ptr<SearchBarDelegate> AdwickSearchBar::delegate() const { return searchBar_->delegate(); }
void AdwickSearchBar::setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { searchBar_->setDelegate(std::move(delegate)); }
std::string AdwickSearchBar::text() const { return searchBar_->text(); }
void AdwickSearchBar::setText(std::string text) { searchBar_->setText(std::move(text)); }
const std::string& AdwickSearchBar::placeholder() const { return searchBar_->placeholder(); }
void AdwickSearchBar::setPlaceholder(std::string placeholder) { searchBar_->setPlaceholder(std::move(placeholder)); }
void AdwickSearchBar::setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows); }
bool AdwickSearchBar::becomeFirstResponder() { return searchBar_->becomeFirstResponder(); }
bool AdwickSearchBar::resignFirstResponder() { return searchBar_->resignFirstResponder(); }
