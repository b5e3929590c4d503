/*
 * Shows rows from a data source as a scrolling list of fixed-height rows, and keeps cells only for
 * the rows inside the bounds. reloadData asks the data source for section and row counts, caches
 * them in rowsInSection_ and sizes the content to match. layoutVisibleRows then turns the bounds
 * into a range of flat row indexes, returns cells of rows that left sight to the reuse pool, and
 * asks the data source for cells of rows coming in. Setting the data source or the row height only
 * sets needsReload_, so the counts are read at the next layout. Cells report taps through
 * cellWasTapped, which selects the row and tells the delegate.
 */
#include "platform/ui/controls/TableView.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/controls/AnimationsDisabledScope.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/ui/controls/TableViewDataSource.h"
#include "platform/ui/controls/TableViewDelegate.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<TableView> TableView::create(const Rect& frame) { return std::make_shared<TableView>(frame); }

TableView::TableView(const Rect& frame) : ScrollView(frame), rowHeight_(ControlStyle::RowHeight)
{
    setBackgroundColor(Color::white());
    setShowsHorizontalScrollIndicator(false);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // Nothing is read from the data source here; layoutSubviews does the reload.
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    tableDelegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TableView::setRowHeight(float height)
{
    // Every row position divides by rowHeight_, so zero, negative, NaN and infinite heights are
    // ignored and the old height stays.
    if (!(height > 0) || !std::isfinite(height))
        return;
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

int TableView::numberOfRowsInSection(int section) const
{
    return section >= 0 && section < int(rowsInSection_.size()) ? rowsInSection_[size_t(section)] : 0;
}

// Adds up the rows of all earlier sections, then adds the row: with rows [3, 5] the path {1, 2}
// gives 3 + 2 = 5. The row is not checked against its section here.
int TableView::flatIndex(IndexPath path) const
{
    int index = 0;
    for (int s = 0; s < path.section && s < int(rowsInSection_.size()); ++s)
        index += rowsInSection_[size_t(s)];
    return index + path.row;
}

// Walks the sections, subtracting each one's rows until the index fits: with rows [3, 5], index 5
// passes section 0 (5 - 3 = 2) and lands at {1, 2}. An index past the last row gives nothing.
std::optional<IndexPath> TableView::indexPathForFlatIndex(int index) const
{
    if (index < 0)
        return std::nullopt;
    for (int s = 0; s < int(rowsInSection_.size()); ++s) {
        if (index < rowsInSection_[size_t(s)])
            return IndexPath {s, index};
        index -= rowsInSection_[size_t(s)];
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath path) const
{
    if (path.section < 0 || path.row < 0 || path.row >= numberOfRowsInSection(path.section))
        return Rect::zero();
    // Rows are stacked with no gaps across the table's width: with rows [3, 5] and height 44, {1,
    // 2} starts at y = 5 × 44 = 220.
    return {0, float(flatIndex(path)) * rowHeight_, bounds().width(), rowHeight_};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    if (point.y < 0)
        return std::nullopt;
    // A point below the last row also gives nothing, because indexPathForFlatIndex runs out of
    // sections.
    return indexPathForFlatIndex(int(std::floor(point.y / rowHeight_)));
}

void TableView::reloadData()
{
    // Holding the table's own pointer keeps it alive while the data source calls run.
    auto self = sharedView();
    // Every cell on screen goes back to the reuse pool, and the selection is cleared along with
    // the cached counts.
    for (auto& [path, cell] : std::map(visible_))
        enqueue(cell);
    visible_.clear();
    rowsInSection_.clear();
    totalRows_ = 0;
    selected_.reset();
    needsReload_ = false;
    if (auto source = dataSource()) {
        // Negative counts from the data source are taken as 0.
        int sections = std::max(0, source->numberOfSectionsInTableView(*this));
        for (int s = 0; s < sections; ++s) {
            int rows = std::max(0, source->numberOfRowsInSection(*this, s));
            rowsInSection_.push_back(rows);
            totalRows_ += rows;
        }
    }
    setContentSize({bounds().width(), float(totalRows_) * rowHeight_});
    Point maximum = ScrollPhysics::maximumOffset(contentSize(), bounds().size);
    // Content that shrank can leave the offset past the new end, so the offset is pulled back
    // before rows are laid out.
    if (contentOffset().y > maximum.y)
        setContentOffset({contentOffset().x, maximum.y});
    layoutVisibleRows();
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    // The cell is detached from the table and filed under its identifier for
    // dequeueReusableCellWithIdentifier.
    cell->removeFromSuperview();
    reusable_[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty())
        return nullptr;
    // The most recently returned cell comes out first. prepareForReuse clears its selection and
    // highlight before the data source sets it up. A null return means the data source must make a
    // new cell.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const
{
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

void TableView::layoutSubviews()
{
    // A pending reload rebuilds the counts and also lays out the rows; otherwise only the visible
    // rows are refreshed for the current bounds.
    if (needsReload_)
        reloadData();
    else
        layoutVisibleRows();
    ScrollView::layoutSubviews();
}

void TableView::contentOffsetDidChange()
{
    // Scrolling changes which rows are in sight, and the separators are drawn by the table itself.
    layoutVisibleRows();
    setNeedsDisplay();
}

void TableView::layoutVisibleRows()
{
    auto self = sharedView();
    Rect b = bounds();
    // With height 44 and bounds from y 100 to 500, first = floor(100/44) = 2 and last =
    // ceil(500/44) - 1 = 11. last is capped at the final row, so an empty table gives last = -1
    // and no row is filled.
    int first = std::max(0, int(std::floor(b.minY() / rowHeight_)));
    int last = std::min(totalRows_ - 1, int(std::ceil(b.maxY() / rowHeight_)) - 1);
    // Rows that went out of sight give their cells back first, so the rows
    // coming in can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        int index = flatIndex(it->first);
        if (index < first || index > last) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    for (int index = first; source && index <= last; ++index) {
        auto path = indexPathForFlatIndex(index);
        if (!path)
            break;
        // This creates an empty slot when the row has no cell yet. A null cell from the data
        // source removes the slot again, so visible_ holds only real cells.
        auto& slot = visible_[*path];
        if (!slot) {
            slot = source->cellForRowAtIndexPath(*this, *path);
            if (!slot) {
                visible_.erase(*path);
                continue;
            }
            // The cell gets a way back to the table for taps. Selection is applied here because
            // selectRowAtIndexPath only updates cells that are already on screen.
            slot->tableView_ = std::static_pointer_cast<TableView>(sharedView());
            slot->setSelected(selected_ == *path);
            insertSubview(slot, 0);
        }
        {
            // The frame is set with animations off, so a reused cell goes straight to its new row.
            AnimationsDisabledScope noAnimations;
            slot->setFrame(rectForRowAtIndexPath(*path));
        }
        slot->layoutIfNeeded();
    }
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated)
{
    // Only cells in sight are updated; a selected row scrolled into view later gets its state in
    // layoutVisibleRows.
    if (selected_)
        if (auto cell = cellForRowAtIndexPath(*selected_))
            cell->setSelected(false, animated);
    selected_ = path;
    if (path)
        if (auto cell = cellForRowAtIndexPath(*path))
            cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated)
{
    if (selected_ == path)
        selectRowAtIndexPath(std::nullopt, animated);
}

void TableView::cellWasTapped(TableViewCell& cell)
{
    auto self = sharedView();
    // The tapped cell's path is found by searching the visible cells; a cell that is not among
    // them is ignored.
    for (auto& [path, visibleCell] : visible_) {
        if (visibleCell.get() != &cell)
            continue;
        IndexPath tapped = path;
        selectRowAtIndexPath(tapped);
        if (auto d = tableDelegate())
            d->didSelectRowAtIndexPath(*this, tapped);
        return;
    }
}

void TableView::drawRect(GraphicsContext& context, const Rect&)
{
    // Separators continue below the last row, as on an empty lined page.
    Rect b = bounds();
    context.setFillColor(Color::white());
    context.fillRect(b);
    context.setFillColor(ControlStyle::SeparatorColor);
    // Starts at the bottom pixel of the first row in sight and steps one row height at a time:
    // height 44 and minY 100 give y = 88 + 44 - 1 = 131.
    for (float y = std::floor(std::max(0.0f, b.minY()) / rowHeight_) * rowHeight_ + rowHeight_ - 1; y < b.maxY(); y += rowHeight_)
        context.fillRect({b.x(), y, b.width(), 1});
}

}  // namespace platform
