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
// on the left), more are stacked with the cancel button at the bottom. The
// panel always fits the screen with its buttons: a text too long for it is
// cut, the message first, and ends in an ellipsis.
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
        float titleHeight = 0;
        float messageHeight = 0;
        bool cut = false;  // some of the text did not fit the screen
    };
    // How much of the title and message show when the text may take this
    // height: the message gives way first, then the title.
    TextLayoutInfo measureText(float maximumHeight) const;
    // Places the buttons from the top of their area; returns its height.
    float layOutButtons();

    TextLayoutInfo text_;
    bool laidOut_ = false;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

}  // namespace platform
