#pragma once

#include "platform/ui/controls/IndexPath.h"
#include "platform/ui/controls/ScrollView.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;

// A plain list of rows in sections, all rowHeight high. Only the rows in
// sight have cells; a cell that scrolls away waits under its reuse identifier
// until the data source asks for one again.
class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(const Rect& frame = {});
    explicit TableView(const Rect& frame = {});

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource>);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the table's scroll view delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate>);

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float);

    // Asks the data source again for everything.
    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string&);

    int numberOfSections() const { return int(rowsInSection_.size()); }
    int numberOfRowsInSection(int section) const;
    Rect rectForRowAtIndexPath(IndexPath) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point) const;
    // The cell on screen for the row, if it is in sight.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath>, bool animated = false);
    void deselectRowAtIndexPath(IndexPath, bool animated = false);

    void layoutSubviews() override;
    void drawRect(GraphicsContext&, const Rect&) override;

protected:
    void contentOffsetDidChange() override;

private:
    friend class TableViewCell;
    void cellWasTapped(TableViewCell&);
    void layoutVisibleRows();
    int flatIndex(IndexPath) const;
    std::optional<IndexPath> indexPathForFlatIndex(int) const;
    void enqueue(const std::shared_ptr<TableViewCell>&);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    float rowHeight_;
    std::vector<int> rowsInSection_;
    int totalRows_ = 0;
    bool needsReload_ = true;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    std::optional<IndexPath> selected_;
};

}  // namespace platform
