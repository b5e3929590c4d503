/*
 * Draws a bar holding a rounded search field and an optional Cancel button, and serves as the text
 * input for the shared keyboard. A tap inside the field either clears the text, when it lands on
 * the clear button, or makes the bar first responder, which attaches it to the keyboard.
 * Keystrokes then arrive through insertText, deleteBackward and returnKeyPressed; each user edit
 * redraws the bar and tells the delegate. Editing ends through endEditing, reached either by
 * resigning or when the keyboard detaches. The field frame shrinks to leave room for the cancel
 * button, and hit tests and drawing all use that same geometry.
 */
#include "platform/ui/controls/SearchBar.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/BarButtonItemView.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/Keyboard.h"
#include "platform/ui/controls/SearchBarDelegate.h"

#include <cmath>

namespace platform {

namespace {

constexpr float sideMargin = 7;
constexpr float cancelGap = 6;
// Half the field height, so both ends of the field are full semicircles.
constexpr float fieldRadius = ControlStyle::SearchFieldHeight / 2;
constexpr float iconSize = 14;
constexpr float clearSize = 19;

std::shared_ptr<Font> fieldFont() { return ControlStyle::font(ControlStyle::SearchFieldFontSize); }

}  // namespace

std::shared_ptr<SearchBar> SearchBar::create(const Rect& frame) { return std::make_shared<SearchBar>(frame); }

SearchBar::SearchBar(const Rect& frame) : View(frame) { setOpaque(false); }

SearchBar::~SearchBar()
{
    // A bar that is still first responder remains attached to the keyboard, so it is detached
    // here.
    if (firstResponder_)
        Keyboard::shared().detach(this);
}

void SearchBar::setText(std::string text)
{
    text_ = std::move(text);
    setNeedsDisplay();
}

void SearchBar::setPlaceholder(std::string placeholder)
{
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void SearchBar::setTintColor(std::optional<Color> tint)
{
    tint_ = tint;
    // The cancel button draws with its own bar appearance, so tint and style changes are passed on
    // to it.
    if (cancelButton_)
        cancelButton_->setBarAppearance(barStyle_, tint_);
    setNeedsDisplay();
}

void SearchBar::setBarStyle(BarStyle style)
{
    barStyle_ = style;
    if (cancelButton_)
        cancelButton_->setBarAppearance(barStyle_, tint_);
    setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    // Setting the current value again does nothing, so the button is never created twice.
    if (shows == showsCancelButton_)
        return;
    showsCancelButton_ = shows;
    if (shows) {
        std::weak_ptr<View> weakSelf = sharedView();
        // The action holds only a weak pointer, so the button, which the bar owns, does not keep
        // the bar alive; after the bar is gone a tap does nothing.
        auto item = BarButtonItem::createWithTitle("Cancel", BarButtonItem::Style::Bordered, [weakSelf](BarButtonItem&) {
            auto self = std::static_pointer_cast<SearchBar>(weakSelf.lock());
            if (!self)
                return;
            if (auto d = self->delegate())
                d->searchBarCancelButtonClicked(*self);
        });
        cancelButton_ = BarButtonItemView::create(item);
        cancelButton_->setBarAppearance(barStyle_, tint_);
        addSubview(cancelButton_);
    } else if (cancelButton_) {
        cancelButton_->removeFromSuperview();
        cancelButton_.reset();
    }
    // Layout runs at once because searchFieldFrame reads the button's frame.
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

Size SearchBar::sizeThatFits(Size size) const { return {size.width, ControlStyle::BarHeight}; }

Rect SearchBar::searchFieldFrame() const
{
    Rect b = bounds();
    float right = b.maxX() - sideMargin;
    // The field ends cancelGap to the left of the button. In a 320-wide bar with the button at x
    // 255, right = 249 and the width is 249 − 7 = 242; the width never drops below zero.
    if (cancelButton_)
        right = cancelButton_->frame().minX() - cancelGap;
    float height = ControlStyle::SearchFieldHeight;
    return {b.x() + sideMargin, std::round(b.y() + (b.height() - height) / 2), std::max(0.0f, right - b.x() - sideMargin), height};
}

Rect SearchBar::clearButtonFrame() const
{
    Rect field = searchFieldFrame();
    // A clearSize square placed 6 points inside the field's right end, centred vertically.
    return {field.maxX() - clearSize - 6, field.midY() - clearSize / 2, clearSize, clearSize};
}

void SearchBar::layoutSubviews()
{
    if (!cancelButton_)
        return;
    Rect b = bounds();
    float w = cancelButton_->preferredWidth(), h = cancelButton_->preferredHeight();
    cancelButton_->setFrame({b.maxX() - 5 - w, std::round(b.y() + (b.height() - h) / 2), w, h});
}

bool SearchBar::becomeFirstResponder()
{
    if (firstResponder_)
        return true;
    auto self = sharedView();
    // A delegate that answers false to shouldBeginEditing vetoes editing.
    if (auto d = delegate(); d && d->searchBarShouldBeginEditing(*this) == false)
        return false;
    firstResponder_ = true;
    // Aliasing shared_ptr: it shares ownership with self but points at the TextInput base, so the
    // keyboard keeps the whole bar alive while it is attached.
    Keyboard::shared().attach(std::shared_ptr<TextInput>(self, static_cast<TextInput*>(this)));
    setNeedsDisplay();
    if (auto d = delegate())
        d->searchBarTextDidBeginEditing(*this);
    return true;
}

bool SearchBar::resignFirstResponder()
{
    if (!firstResponder_)
        return true;
    auto self = sharedView();
    Keyboard::shared().detach(this);
    // If detaching also calls keyboardDidDetach, the firstResponder_ check in endEditing turns
    // this second call into a no-op.
    endEditing();
    return true;
}

void SearchBar::keyboardDidDetach() { endEditing(); }

void SearchBar::endEditing()
{
    if (!firstResponder_)
        return;
    // Cleared before the delegate is told, so the delegate already sees the bar as no longer
    // editing.
    firstResponder_ = false;
    setNeedsDisplay();
    if (auto d = delegate())
        d->searchBarTextDidEndEditing(*this);
}

void SearchBar::textChangedByUser()
{
    setNeedsDisplay();
    auto self = sharedView();
    if (auto d = delegate())
        d->searchBarTextDidChange(*this, text_);
}

void SearchBar::insertText(std::string_view text)
{
    // Empty insertions are ignored so the delegate hears of no change that did not happen.
    if (text.empty())
        return;
    text_.append(text);
    textChangedByUser();
}

void SearchBar::deleteBackward()
{
    if (text_.empty())
        return;
    // Drop one whole UTF-8 character: its continuation bytes, then its lead byte.
    size_t end = text_.size();
    while (end > 0 && (static_cast<unsigned char>(text_[end - 1]) & 0xC0) == 0x80)
        --end;
    // For a last character that is a single byte, end stays at size and one byte is erased. For a
    // multi-byte character, end stops just after its lead byte and erase(end−1) removes the lead
    // byte and everything after it. If every byte is a continuation byte, end reaches 0 and the
    // whole text is erased.
    text_.erase(end > 0 ? end - 1 : 0);
    textChangedByUser();
}

void SearchBar::returnKeyPressed()
{
    auto self = sharedView();
    if (auto d = delegate())
        d->searchBarSearchButtonClicked(*this);
}

void SearchBar::touchesBegan(const TouchSet& touches, const Event&)
{
    // A tap counts only if it both starts and ends inside the field.
    touchInField_ = !touches.empty() && searchFieldFrame().contains(touches.front()->locationInView(this));
}

void SearchBar::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!touchInField_ || touches.empty())
        return;
    touchInField_ = false;
    Point p = touches.front()->locationInView(this);
    if (!searchFieldFrame().contains(p))
        return;
    // The clear button shows only while editing non-empty text, and its hit area reaches 8 points
    // beyond its drawn square on every side.
    if (showsClearButton() && clearButtonFrame().inset(-8, -8).contains(p)) {
        text_.clear();
        textChangedByUser();
        return;
    }
    // Any other tap in the field starts editing; if editing is already under way, this returns at
    // once.
    becomeFirstResponder();
}

void SearchBar::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    ControlPainter::drawBarBackground(context, b, barStyle_, tint_);
    Rect field = searchFieldFrame();
    // A field narrower than two radii cannot form its rounded ends, so only the bar background is
    // drawn.
    if (field.width() < 2 * fieldRadius)
        return;
    {
        // The field sits sunk into the bar: a dark rim above, a light one below.
        GraphicsStateSaver saver(context);
        context.setFillColor(Color::fromWhite(1, 0.35f));
        context.beginPath();
        // The light rim is the field shape moved 1 point down and drawn first, so only its lower
        // edge shows beneath the darker field.
        context.addRoundedRect(field.offset(0, 1), fieldRadius);
        context.fillPath();
        context.setFillColor(ControlPainter::shade(ControlPainter::barBaseColor(barStyle_, tint_), -0.5f).withAlpha(1));
        context.beginPath();
        context.addRoundedRect(field, fieldRadius);
        context.fillPath();
        // The white interior is clipped 1 point inside the dark shape, leaving a 1-point rim, and
        // is shaded across its top 4 points.
        Rect inner = field.inset(1, 1);
        context.beginPath();
        context.addRoundedRect(inner, fieldRadius - 1);
        context.clip();
        context.setFillColor(Color::white());
        context.fillRect(inner);
        context.drawLinearGradient(Gradient::between(Color::fromWhite(0, 0.18f), Color::fromWhite(0, 0)), {inner.midX(), inner.minY()},
            {inner.midX(), inner.minY() + 4});
    }
    Rect icon {field.x() + 9, field.midY() - iconSize / 2, iconSize, iconSize};
    ControlPainter::drawGlyph(context, ControlPainter::Glyph::Magnifier, icon, Color::fromWhite(0.5f));

    auto font = fieldFont();
    float textX = icon.maxX() + 6;
    // With no clear button, the text stops a quarter of the field height before the field's right
    // end.
    float textRight = showsClearButton() ? clearButtonFrame().minX() - 4 : field.maxX() - fieldRadius / 2;
    float available = std::max(0.0f, textRight - textX);
    float lineHeight = font->lineHeight();
    float textY = std::round(field.midY() - lineHeight / 2);
    float caretX = textX;
    if (!text_.empty()) {
        context.setFillColor(Color::black());
        // While editing the end of the text stays in sight; otherwise its tail is cut.
        Size used = TextLayout::drawLine(context, text_, {textX, textY}, available, *font,
            firstResponder_ ? LineBreakMode::TruncateHead : LineBreakMode::TruncateTail);
        // The caret follows the drawn width, capped at the space available, so truncated text puts
        // it at the right limit.
        caretX = textX + std::min(used.width, available);
    } else if (!placeholder_.empty()) {
        context.setFillColor(ControlStyle::PlaceholderColor);
        TextLayout::drawLine(context, placeholder_, {textX, textY}, available, *font, LineBreakMode::TruncateTail);
    }
    if (firstResponder_) {
        context.setFillColor(ControlStyle::CaretColor);
        // The caret is drawn only while editing; with empty text it sits at the start of the text
        // area.
        context.fillRect({std::round(caretX) + 1, textY, 2, lineHeight});
    }
    if (showsClearButton())
        ControlPainter::drawGlyph(context, ControlPainter::Glyph::ClearCircle, clearButtonFrame(), Color::fromWhite(0.7f));
}

}  // namespace platform
