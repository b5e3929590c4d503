/*
 * Keeps a page count and a current page clamped to it, and draws one dot per page centred in the
 * bounds. A tap beside the current dot moves one page toward it. When no dots show, the control is
 * neither hit nor drawn.
 */
#include "platform/ui/controls/PageControl.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ControlStyle.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<PageControl> PageControl::create(const Rect& frame) { return std::make_shared<PageControl>(frame); }

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages)
{
    numberOfPages_ = std::max(0, pages);
    // The current page is pulled back into range, and it is 0 when there are no pages. For
    // example, going from 5 pages to 3 with page 4 current makes page 2 current.
    currentPage_ = std::clamp(currentPage_, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    // Setting the page from code redraws but sends no ValueChanged.
    if (page == currentPage_)
        return;
    currentPage_ = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool flag)
{
    hidesForSinglePage_ = flag;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages)
{
    // Each page takes one dot spacing of width; a negative count gives zero width.
    return {float(std::max(0, pages)) * ControlStyle::PageDotSpacing, ControlStyle::PageControlHeight};
}

std::shared_ptr<View> PageControl::hitTest(Point point, const Event* event)
{
    // With no dots the control takes no touches, so a tap passes through to the views below.
    if (!showsDots())
        return nullptr;
    return Control::hitTest(point, event);
}

void PageControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Tracking is read before the base class ends it.
    bool wasTracking = isTracking();
    Control::touchesEnded(touches, event);
    // Only a touch that ends inside the bounds moves a page.
    if (!wasTracking || touches.empty() || !bounds().contains(touches.front()->locationInView(this)))
        return;
    float x = touches.front()->locationInView(this).x;
    // With 3 pages and page 0 current, the current dot sits one spacing left of the centre. A tap
    // left of it aims at page −1, is clamped to 0 and sends nothing.
    float currentDot = bounds().midX() + (currentPage_ - (numberOfPages_ - 1) / 2.0f) * ControlStyle::PageDotSpacing;
    int page = std::clamp(currentPage_ + (x < currentDot ? -1 : 1), 0, std::max(0, numberOfPages_ - 1));
    if (page == currentPage_)
        return;
    currentPage_ = page;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::drawRect(GraphicsContext& context, const Rect&)
{
    if (!showsDots())
        return;
    Rect b = bounds();
    constexpr float d = ControlStyle::PageDotDiameter;
    // The dots span (pages − 1) spacings centred on midX; with 4 pages the first dot is 1.5
    // spacings left of the centre.
    float firstX = b.midX() - (numberOfPages_ - 1) / 2.0f * ControlStyle::PageDotSpacing;
    for (int i = 0; i < numberOfPages_; ++i) {
        Point c {firstX + i * ControlStyle::PageDotSpacing, b.midY()};
        context.setFillColor(i == currentPage_ ? ControlStyle::PageDotCurrent : ControlStyle::PageDotOther);
        context.beginPath();
        context.addEllipseInRect({c.x - d / 2, c.y - d / 2, d, d});
        context.fillPath();
    }
}

}  // namespace platform
