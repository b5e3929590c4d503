#pragma once

#include "platform/ui/View.h"
#include "platform/ui/controls/PanelButton.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Font;
class GraphicsContext;
class Window;

// What alerts and action sheets share: a panel of indexed buttons shown in a
// window of its own above everything else, over a dimmed screen. A shown
// panel keeps itself alive until it has been dismissed, so its creator may
// let go of it at once; the window that was key before gets the key back.
class ModalPanel : public View {
public:
    ~ModalPanel() override;

    bool isVisible() const { return bool(window_); }
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int) const;
    std::shared_ptr<PanelButton> buttonAtIndex(int) const;
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    // Takes the panel off the screen as if that button had been tapped,
    // without telling of a click.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

protected:
    ModalPanel();
    int addButton(std::string title, PanelButton::Kind);
    void setCancelButtonIndex(int index) { cancelButtonIndex_ = index; }
    void present();

    // Place the panel (and its buttons) on a screen of these bounds.
    virtual void layoutPanel(const Rect& screen) = 0;
    // Set the starting look of the panel before it animates in and the end
    // look of its way out; called inside and outside animation blocks.
    virtual void applyHiddenState(const Rect& screen) = 0;
    virtual void applyShownState(const Rect& screen) = 0;
    virtual void buttonClicked(int buttonIndex) = 0;
    virtual void panelDidDismiss(int buttonIndex) = 0;

    // The panels' texts, centred in white on a dark shadow. More than a
    // screenful of text is never laid out: past shownTextBytes a text is
    // cut, and shows as cut.
    static constexpr size_t shownTextBytes = 8 * 1024;
    // The height of `text` within `width` and at most `limit` (0 when it is
    // empty or not even a line fits).
    static float panelTextHeight(std::string_view text, const Font&, float width, float limit);
    // Draws `text` into `rect`, its last line ending in an ellipsis when cut.
    static void drawPanelText(GraphicsContext&, std::string_view text, const Rect&, const Font&, bool cut);

private:
    void finishDismissal(int buttonIndex);

    std::vector<std::shared_ptr<PanelButton>> buttons_;
    int cancelButtonIndex_ = -1;
    std::shared_ptr<Window> window_;
    std::shared_ptr<View> dimming_;
    std::weak_ptr<Window> previousKeyWindow_;
    std::shared_ptr<View> keepAlive_;
    bool dismissing_ = false;
};

}  // namespace platform
