#pragma once

#include "platform/ui/controls/Control.h"

#include <string>

namespace platform {

// A titled button of an alert or an action sheet.
class PanelButton : public Control {
public:
    enum class Kind { Alert, AlertCancel, Sheet, SheetDestructive, SheetCancel };

    static std::shared_ptr<PanelButton> create(std::string title, Kind);
    PanelButton(std::string title, Kind);

    const std::string& title() const { return title_; }
    Kind kind() const { return kind_; }

    void drawRect(GraphicsContext&, const Rect&) override;

private:
    std::string title_;
    Kind kind_;
};

}  // namespace platform
