#pragma once

#include "platform/ui/controls/Control.h"

namespace platform {

// A row of dots, one a page, the current one bright. A tap left or right of
// the current dot moves one page that way and sends ValueChanged.
class PageControl : public Control {
public:
    static std::shared_ptr<PageControl> create(const Rect& frame = {});
    explicit PageControl(const Rect& frame = {});

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages there are.
    void setCurrentPage(int);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool);

    // The size that shows the dots of that many pages.
    static Size sizeForNumberOfPages(int pages);

    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(numberOfPages_); }
    std::shared_ptr<View> hitTest(Point, const Event*) override;
    void touchesEnded(const TouchSet&, const Event&) override;

private:
    bool showsDots() const { return numberOfPages_ > (hidesForSinglePage_ ? 1 : 0); }

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};

}  // namespace platform
