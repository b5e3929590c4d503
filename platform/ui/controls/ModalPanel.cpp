/*
 * Runs the life of a modal panel. present builds a full-screen window at alert level, with a
 * dimming view under the panel, makes that window key and animates the panel in. A button tap or
 * dismissWithClickedButtonIndex animates the panel out, and finishDismissal then tears everything
 * down. While the panel is shown, keepAlive_ holds it so its owner may drop it, and dismissing_
 * blocks a second dismissal or tap until teardown ends. Subclasses supply the layout, the hidden
 * and shown looks, and the click and dismiss hooks; panelDidDismiss runs last, after the previous
 * key window is back.
 */
#include "platform/ui/controls/ModalPanel.h"

#include "platform/core/RunLoop.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AnimationsDisabledScope.h"
#include "platform/ui/controls/ControlStyle.h"

namespace platform {

ModalPanel::ModalPanel() { setOpaque(false); }

ModalPanel::~ModalPanel()
{
    // A panel destroyed while still shown hides its window so that it does not stay on screen.
    if (window_)
        window_->setHidden(true);
}

std::string ModalPanel::buttonTitleAtIndex(int index) const
{
    auto button = buttonAtIndex(index);
    return button ? button->title() : std::string {};
}

std::shared_ptr<PanelButton> ModalPanel::buttonAtIndex(int index) const
{
    // Out-of-range indexes, negative ones included, give nullptr, and buttonTitleAtIndex then
    // gives an empty string.
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

int ModalPanel::addButton(std::string title, PanelButton::Kind kind)
{
    // The index is the button's position in buttons_ and is captured by the handler, so buttons
    // are numbered in the order they are added.
    int index = int(buttons_.size());
    auto button = PanelButton::create(std::move(title), kind);
    // The handler holds only a weak reference, because buttons_ owns the button and a strong
    // capture would let the panel keep itself alive through its own button.
    std::weak_ptr<View> weakSelf = std::static_pointer_cast<View>(weak_from_this().lock());
    button->addTarget(ControlEvent::TouchUpInside, [weakSelf, index](Control&) {
        auto self = std::static_pointer_cast<ModalPanel>(weakSelf.lock());
        // Taps during the exit animation or after the panel is gone are dropped, so buttonClicked
        // runs at most once per showing.
        if (!self || self->dismissing_ || !self->window_)
            return;
        self->buttonClicked(index);
        self->dismissWithClickedButtonIndex(index, true);
    });
    buttons_.push_back(button);
    addSubview(button);
    return index;
}

void ModalPanel::present()
{
    // Presenting a panel that is already shown does nothing.
    if (window_)
        return;
    Rect screen = Screen::mainScreen().bounds();
    // Held until finishDismissal, so the panel outlives its creator's reference while it is on
    // screen.
    keepAlive_ = sharedView();
    previousKeyWindow_ = Application::shared().keyWindow();
    window_ = Window::create(screen);
    window_->setWindowLevel(Window::LevelAlert);
    window_->setBackgroundColor(std::nullopt);
    window_->setOpaque(false);
    dimming_ = View::create(screen);
    dimming_->setBackgroundColor(ControlStyle::DimmingColor);
    window_->addSubview(dimming_);
    layoutPanel(screen);
    window_->addSubview(sharedView());
    window_->makeKeyAndVisible();

    {
        // The starting look is set without animation, so the animation below runs from hidden to
        // shown rather than from wherever the views happened to be.
        AnimationsDisabledScope noAnimations;
        dimming_->setAlpha(0);
        applyHiddenState(screen);
    }
    View::beginAnimations("ModalPanelIn");
    View::setAnimationDuration(ControlStyle::PresentDuration);
    View::setAnimationCurve(ViewAnimationCurve::EaseOut);
    dimming_->setAlpha(1);
    applyShownState(screen);
    View::commitAnimations();
}

void ModalPanel::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!window_ || dismissing_)
        return;
    dismissing_ = true;
    // Interaction stays off until finishDismissal, so no button responds on the way out.
    setUserInteractionEnabled(false);
    if (!animated) {
        finishDismissal(buttonIndex);
        return;
    }
    Rect screen = Screen::mainScreen().bounds();
    std::weak_ptr<View> weakSelf = sharedView();
    View::beginAnimations("ModalPanelOut");
    View::setAnimationDuration(ControlStyle::DismissDuration);
    View::setAnimationCurve(ViewAnimationCurve::EaseIn);
    View::setAnimationDelegate(weakSelf);
    // The stop handler reaches the panel weakly; if the panel is gone by then, nothing is torn
    // down.
    View::setAnimationDidStopSelector([weakSelf, buttonIndex](const std::string&, bool, const std::any&) {
        if (auto self = std::static_pointer_cast<ModalPanel>(weakSelf.lock()))
            self->finishDismissal(buttonIndex);
    });
    dimming_->setAlpha(0);
    applyHiddenState(screen);
    View::commitAnimations();
}

void ModalPanel::finishDismissal(int buttonIndex)
{
    auto self = sharedView();
    // Whoever holds the panel may drop it while hearing of the dismissal; let
    // it live to the end of this turn either way.
    RunLoop::main().keepAliveUntilEndOfTurn(self);
    auto window = std::move(window_);
    window_.reset();
    removeFromSuperview();
    if (window)
        window->setHidden(true);
    dimming_.reset();
    // The key window comes back before panelDidDismiss runs; if that window no longer exists, a
    // null pointer is passed on.
    Application::shared().restoreKeyWindow(previousKeyWindow_.lock());
    keepAlive_.reset();
    // Both flags are reset so the same panel can be presented again.
    dismissing_ = false;
    setUserInteractionEnabled(true);
    panelDidDismiss(buttonIndex);
}

float ModalPanel::panelTextHeight(std::string_view text, const Font& font, float width, float limit)
{
    // An empty text, or a limit smaller than one line's height, gives 0 rather than a partial
    // line.
    if (text.empty() || limit < font.lineHeight())
        return 0;
    return TextLayout::measure(UTF8::prefix(text, shownTextBytes), font, {width, limit}).height;
}

void ModalPanel::drawPanelText(GraphicsContext& context, std::string_view text, const Rect& rect, const Font& font, bool cut)
{
    std::string_view shown = UTF8::prefix(text, shownTextBytes);
    // Cut text ends in an ellipsis; whole text wraps by words.
    LineBreakMode mode = cut ? LineBreakMode::TruncateTail : LineBreakMode::WordWrap;
    context.setFillColor(Color::fromWhite(0, 0.6f));
    // The shadow copy is drawn first, one point up in 60% black, and then the white text is drawn
    // over it.
    TextLayout::draw(context, shown, rect.offset(0, -1), font, mode, TextAlignment::Center);
    context.setFillColor(Color::white());
    TextLayout::draw(context, shown, rect, font, mode, TextAlignment::Center);
}

}  // namespace platform
