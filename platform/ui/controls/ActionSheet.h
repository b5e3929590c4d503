#pragma once

#include "platform/ui/controls/ModalPanel.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ActionSheetDelegate;

// A panel of choices that slides up from the bottom of the screen. Buttons
// are indexed top to bottom: the destructive one first (red), then the
// others in order, then the cancel button (dark, set apart).
class ActionSheet : public ModalPanel {
public:
    static std::shared_ptr<ActionSheet> create(std::string title, std::weak_ptr<ActionSheetDelegate>,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate>);

    const std::string& title() const { return title_; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    // -1 when there is none.
    int destructiveButtonIndex() const { return destructiveButtonIndex_; }

    // The sheet covers the bottom of the screen, toolbar included.
    void showFromToolbar(const std::shared_ptr<View>& toolbar);
    void showInView(const std::shared_ptr<View>& view);

    void drawRect(GraphicsContext&, const Rect&) override;

protected:
    void layoutPanel(const Rect& screen) override;
    void applyHiddenState(const Rect& screen) override;
    void applyShownState(const Rect& screen) override;
    void buttonClicked(int) override;
    void panelDidDismiss(int) override;

private:
    // The title's height when it may take at most `limit`; what does not
    // fit is cut so the buttons stay on the screen.
    float titleHeight(float limit) const;

    float titleHeight_ = 0;
    bool titleCut_ = false;

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    int destructiveButtonIndex_ = -1;
    Rect shownFrame_;
};

}  // namespace platform
