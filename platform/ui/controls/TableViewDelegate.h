#pragma once

#include "platform/ui/controls/IndexPath.h"
#include "platform/ui/controls/ScrollViewDelegate.h"

namespace platform {

class TableView;

// What a table tells the object that watches it, besides its scrolling.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
};

}  // namespace platform
