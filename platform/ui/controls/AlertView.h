#pragma once

#include "platform/ui/controls/ModalPanel.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertViewDelegate;

// A dark, glassy panel in the middle of a dimmed screen with a title, a
// message and buttons. The cancel button, when there is one, has index 0;
// the other buttons follow in order. Two buttons stand side by side (cancel
// on the left), more are stacked with the cancel button at the bottom.
class AlertView : public ModalPanel {
public:
    static std::shared_ptr<AlertView> create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string);
    const std::string& message() const { return message_; }
    void setMessage(std::string);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    int addButtonWithTitle(std::string);

    void show();

    void drawRect(GraphicsContext&, const Rect&) override;

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate>);

protected:
    void layoutPanel(const Rect& screen) override;
    void applyHiddenState(const Rect& screen) override;
    void applyShownState(const Rect& screen) override;
    void buttonClicked(int) override;
    void panelDidDismiss(int) override;

private:
    struct TextLayoutInfo {
        float titleHeight;
        float messageHeight;
    };
    TextLayoutInfo measureText() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

}  // namespace platform
