#pragma once

#include "platform/ui/controls/IndexPath.h"

#include <memory>

namespace platform {

class TableView;
class TableViewCell;

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Ask the table for a cell to reuse (dequeueReusableCellWithIdentifier)
    // before making a new one.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) = 0;
};

}  // namespace platform
