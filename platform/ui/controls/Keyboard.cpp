/*
 * Runs the on-screen keyboard as one long-lived view. attach and detach move it between hidden and
 * visible; show and hide slide it inside its own window and post will- and did-notifications. Key
 * presses from touches, or from the desktop through typeText, pressDelete and pressReturn, go to a
 * weakly held input. A four-state machine (Hidden, Showing, Shown, Hiding) lets an animation's
 * completion act only while no later show, hide or reset has replaced it. The key list is rebuilt
 * from KeyboardLayout whenever the plane, the shift state or the input changes, and automatic
 * shift is worked out again from the input's text after each edit.
 */
#include "platform/ui/controls/Keyboard.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/GraphicsStateSaver.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AnimationsDisabledScope.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/TextInput.h"

#include <cctype>
#include <cmath>

namespace platform {

namespace {

// Works byte by byte, so only single-byte letters change; std::toupper leaves other bytes as they
// are in the default C locale.
std::string uppercase(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether the next letter starts a word or a sentence, as the input wants capitals.
bool wantsCapital(TextAutocapitalizationType type, const std::string& text)
{
    // Words wants a capital only on empty text or right after a space. Sentences skips trailing
    // spaces and wants a capital on empty or all-space text, or when the last non-space character
    // is '.', '!' or '?' and at least one space follows it.
    switch (type) {
    case TextAutocapitalizationType::None:
        return false;
    case TextAutocapitalizationType::AllCharacters:
        return true;
    case TextAutocapitalizationType::Words:
        return text.empty() || text.back() == ' ';
    case TextAutocapitalizationType::Sentences: {
        size_t end = text.find_last_not_of(' ');
        if (end == std::string::npos)
            return true;
        // Examples: "Hi." gives false because no space follows yet, "Hi. " gives true, and "Hi "
        // gives false.
        return end + 1 < text.size() && (text[end] == '.' || text[end] == '!' || text[end] == '?');
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace

Keyboard& Keyboard::shared()
{
    // Leaked on purpose: a process-wide service outlives everything.
    static auto* keyboard = new std::shared_ptr<Keyboard>(std::make_shared<Keyboard>());
    return **keyboard;
}

// Keys are built at once for the letters plane with the title "return", so keys() is filled before
// any input attaches.
Keyboard::Keyboard() : View({0, 0, KeyboardLayout::Width, KeyboardLayout::Height}) { rebuildKeys(); }

Value Keyboard::rectValue(const Rect& r)
{
    return Value::dictionary({{"x", double(r.x())}, {"y", double(r.y())}, {"width", double(r.width())}, {"height", double(r.height())}});
}

// Returns nullopt if any of the four keys is missing or not a number. The doubles are narrowed to
// float.
std::optional<Rect> Keyboard::rectFromValue(const Value& value)
{
    const Value* x = value.find("x");
    const Value* y = value.find("y");
    const Value* w = value.find("width");
    const Value* h = value.find("height");
    if (!x || !y || !w || !h || !x->isNumber() || !y->isNumber() || !w->isNumber() || !h->isNumber())
        return std::nullopt;
    return Rect {float(x->asDouble()), float(y->asDouble()), float(w->asDouble()), float(h->asDouble())};
}

Value Keyboard::pointValue(Point p) { return Value::dictionary({{"x", double(p.x)}, {"y", double(p.y)}}); }

// The bottom strip of the main screen, as wide as the screen and KeyboardLayout::Height tall.
// Example: screen bounds 320×480 at the origin give {0, 264, 320, 216}.
Rect Keyboard::frameOnScreen()
{
    Rect screen = Screen::mainScreen().bounds();
    return {screen.x(), screen.maxY() - KeyboardLayout::Height, screen.width(), KeyboardLayout::Height};
}

bool Keyboard::isVisible() const
{
    // Hiding does not count as visible, so attaching during a hide slide calls show again and
    // reverses it.
    return (state_ == State::Showing || state_ == State::Shown) && window_ && !window_->isHidden();
}

void Keyboard::attach(const std::shared_ptr<TextInput>& input)
{
    if (!input)
        return;
    // The new input is recorded before the old one is told, and the old one is told only when it
    // is a different object. Attaching the same input again stays silent but still resets the
    // plane and shift.
    auto previous = input_.lock();
    input_ = input;
    inputIdentity_ = input.get();
    if (previous && previous != input)
        previous->keyboardDidDetach();
    // Every attach starts on letters, unshifted. Automatic shift may then turn shift on for the
    // new input's text, and rebuildKeys also picks up the new input's return title.
    plane_ = KeyboardLayout::Plane::Letters;
    shifted_ = false;
    updateAutomaticShift();
    rebuildKeys();
    if (!isVisible())
        show();
}

void Keyboard::detach(const TextInput* input)
{
    // Compared by identity: an input may let go from its destructor, when
    // the weak reference to it has already expired.
    if (!input || input != inputIdentity_)
        return;
    input_.reset();
    inputIdentity_ = nullptr;
    // A detach while already hidden or hiding does nothing more.
    if (isVisible())
        hide();
}

void Keyboard::post(const char* name, bool showing)
{
    // up is the centre of the keyboard when it is up, and down is that centre moved one keyboard
    // height lower, off the bottom. Example: a 320×480 screen gives up (160, 372) and down (160,
    // 588). Showing reports down to up, and hiding reports up to down.
    Rect onScreen = frameOnScreen();
    Point up = onScreen.center();
    Point down = up.translated(0, onScreen.height());
    Value info = Value::dictionary({
        {BoundsUserInfoKey, rectValue({0, 0, onScreen.width(), onScreen.height()})},
        {CenterBeginUserInfoKey, pointValue(showing ? down : up)},
        {CenterEndUserInfoKey, pointValue(showing ? up : down)},
    });
    NotificationCenter::defaultCenter().post(name, this, info);
}

void Keyboard::show()
{
    // The window is created once and kept. It clips to its bounds, so the view parked below the
    // window is not drawn.
    if (!window_) {
        window_ = Window::create(frameOnScreen());
        window_->setWindowLevel(WindowLevel);
        window_->setBackgroundColor(std::nullopt);
        window_->setOpaque(false);
        window_->setClipsToBounds(true);
    }
    if (superview() != window_)
        window_->addSubview(sharedView());
    // Read before state_ changes, so it tells whether the keyboard was fully down before this
    // call.
    bool wasHidden = state_ == State::Hidden || window_->isHidden();
    state_ = State::Showing;
    window_->setFrame(frameOnScreen());
    window_->setHidden(false);
    post(WillShowNotification, true);
    // Only when coming from fully hidden does the view jump below the window without animation, so
    // the slide starts off screen. When a hide is reversed, the animation begins from the current
    // position instead.
    if (wasHidden) {
        AnimationsDisabledScope noAnimations;
        setFrame({0, KeyboardLayout::Height, KeyboardLayout::Width, KeyboardLayout::Height});
    }
    std::weak_ptr<View> weakSelf = sharedView();
    View::beginAnimations("KeyboardShow");
    View::setAnimationDuration(AnimationDuration);
    View::setAnimationCurve(ViewAnimationCurve::EaseOut);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationDelegate(weakSelf);
    View::setAnimationDidStopSelector([this](const std::string&, bool, const std::any&) {
        // A hide or reset started during the slide changes state_, so this completion then does
        // nothing and no DidShow is posted.
        if (state_ != State::Showing)
            return;
        state_ = State::Shown;
        post(DidShowNotification, true);
    });
    setFrame({0, 0, KeyboardLayout::Width, KeyboardLayout::Height});
    View::commitAnimations();
}

void Keyboard::hide()
{
    state_ = State::Hiding;
    // Clears any pressed key so a finger held during the hide does not stay highlighted or press
    // later.
    pressedKey_.reset();
    post(WillHideNotification, false);
    std::weak_ptr<View> weakSelf = sharedView();
    View::beginAnimations("KeyboardHide");
    View::setAnimationDuration(AnimationDuration);
    View::setAnimationCurve(ViewAnimationCurve::EaseIn);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationDelegate(weakSelf);
    View::setAnimationDidStopSelector([this](const std::string&, bool, const std::any&) {
        // The window is hidden and DidHide posted only when the slide ends and no show or reset
        // has come in between.
        if (state_ != State::Hiding)
            return;
        state_ = State::Hidden;
        if (window_)
            window_->setHidden(true);
        post(DidHideNotification, false);
    });
    setFrame({0, KeyboardLayout::Height, KeyboardLayout::Width, KeyboardLayout::Height});
    View::commitAnimations();
}

void Keyboard::resetForTesting()
{
    input_.reset();
    inputIdentity_ = nullptr;
    // Setting Hidden at once means any completion from an interrupted show or hide finds a state
    // it does not expect and returns early.
    state_ = State::Hidden;
    pressedKey_.reset();
    layer().removeAllAnimations();
    if (window_)
        window_->setHidden(true);
    plane_ = KeyboardLayout::Plane::Letters;
    shifted_ = false;
    rebuildKeys();
}

void Keyboard::rebuildKeys()
{
    auto input = input_.lock();
    // Without an input the return key is titled "return", which drawRect keeps in the plain fill.
    // Any other title turns the return key blue.
    keys_ = KeyboardLayout::keys(plane_, shifted_, input ? input->returnKeyTitle() : std::string("return"));
    setNeedsDisplay();
}

void Keyboard::updateAutomaticShift()
{
    auto input = input_.lock();
    // Only the letters plane with an attached input can shift automatically. Keys are rebuilt only
    // when the result differs from the current shift state.
    bool shift = input && plane_ == KeyboardLayout::Plane::Letters && wantsCapital(input->autocapitalizationType(), input->text());
    if (shift != shifted_) {
        shifted_ = shift;
        rebuildKeys();
    }
}

bool Keyboard::typeText(std::string_view text)
{
    auto input = input_.lock();
    // Empty text returns false without touching the input.
    if (!input || text.empty())
        return false;
    input->insertText(text);
    updateAutomaticShift();
    return true;
}

bool Keyboard::pressDelete()
{
    auto input = input_.lock();
    if (!input)
        return false;
    input->deleteBackward();
    updateAutomaticShift();
    return true;
}

bool Keyboard::pressReturn()
{
    auto input = input_.lock();
    if (!input)
        return false;
    // Return does not recompute automatic shift.
    input->returnKeyPressed();
    return true;
}

void Keyboard::press(size_t index)
{
    if (index >= keys_.size())
        return;
    // Copied, not referenced, because rebuildKeys below replaces keys_ and a reference into it
    // would dangle.
    auto key = keys_[index];
    auto input = input_.lock();
    using Kind = KeyboardLayout::Key::Kind;
    switch (key.kind) {
    case Kind::Character:
        if (input) {
            input->insertText(key.output);
            // Shift is one-shot: it is cleared after each character, then automatic shift may turn
            // it back on, for example under AllCharacters.
            shifted_ = false;
            rebuildKeys();
            updateAutomaticShift();
        }
        break;
    case Kind::Space:
        if (input) {
            input->insertText(" ");
            // After a space the letters come back, as people expect after a number.
            plane_ = KeyboardLayout::Plane::Letters;
            rebuildKeys();
            updateAutomaticShift();
        }
        break;
    case Kind::Delete:
        pressDelete();
        break;
    case Kind::Shift:
        // A manual toggle that does not consult the input and works even with none attached; the
        // next edit may override it through automatic shift.
        shifted_ = !shifted_;
        rebuildKeys();
        break;
    case Kind::PlaneSwitch:
        // Does not recompute automatic shift, so coming back to letters at the start of a sentence
        // stays lowercase until the next edit.
        plane_ = plane_ == KeyboardLayout::Plane::Letters ? KeyboardLayout::Plane::Numbers : KeyboardLayout::Plane::Letters;
        shifted_ = false;
        rebuildKeys();
        break;
    case Kind::Return:
        pressReturn();
        break;
    }
}

std::optional<Rect> Keyboard::screenFrameOfKey(std::string_view name) const
{
    // Returns the first key in layout order whose output or label matches, so "space" finds the
    // space bar by label and " " finds it by output. The offset uses the up position even while
    // the keyboard is hidden.
    for (const auto& key : keys_) {
        if (key.output == name || key.label == name)
            return key.frame.offset(frameOnScreen().x(), frameOnScreen().y());
    }
    return std::nullopt;
}

void Keyboard::touchesBegan(const TouchSet& touches, const Event&)
{
    if (touches.empty())
        return;
    // Only the first touch counts. Inside the bounds keyAt always finds a key, because every row
    // has keys. Outside them pressedKey_ stays empty, and the moved and ended handlers then ignore
    // the touch.
    pressedKey_ = KeyboardLayout::keyAt(keys_, touches.front()->locationInView(this));
    setNeedsDisplay();
}

void Keyboard::touchesMoved(const TouchSet& touches, const Event&)
{
    if (touches.empty() || !pressedKey_)
        return;
    auto key = KeyboardLayout::keyAt(keys_, touches.front()->locationInView(this));
    // Redraws only when the finger slides onto a different key.
    if (key != pressedKey_) {
        pressedKey_ = key;
        setNeedsDisplay();
    }
}

void Keyboard::touchesEnded(const TouchSet& touches, const Event&)
{
    if (touches.empty() || !pressedKey_)
        return;
    // The key under the finger at release is the one typed, even after sliding. Releasing outside
    // the bounds types nothing.
    auto key = KeyboardLayout::keyAt(keys_, touches.front()->locationInView(this));
    pressedKey_.reset();
    setNeedsDisplay();
    if (key)
        press(*key);
}

void Keyboard::touchesCancelled(const TouchSet&, const Event&)
{
    pressedKey_.reset();
    setNeedsDisplay();
}

void Keyboard::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    // Background gradient over the whole bounds, then a dark 1-point line along the top edge.
    context.drawLinearGradient(Gradient::between(ControlStyle::KeyboardTop, ControlStyle::KeyboardBottom), {b.midX(), b.minY()},
        {b.midX(), b.maxY()}, {true, true});
    context.setFillColor(Color::fromWhite(0.2f));
    context.fillRect({b.x(), b.y(), b.width(), 1});
    using Kind = KeyboardLayout::Key::Kind;
    auto letterFont = ControlStyle::font(ControlStyle::KeyFontSize);
    auto functionFont = ControlStyle::boldFont(15);
    for (size_t i = 0; i < keys_.size(); ++i) {
        const auto& key = keys_[i];
        Rect f = key.frame;
        // Later rules win: function keys, then a return key with a custom title, then shift while
        // on, then the pressed key.
        bool pressed = pressedKey_ == i;
        bool function = key.kind == Kind::Shift || key.kind == Kind::Delete || key.kind == Kind::PlaneSwitch;
        Color fill = ControlStyle::KeyFill;
        if (function)
            fill = ControlStyle::FunctionKeyFill;
        if (key.kind == Kind::Return && key.label != "return")
            fill = ControlStyle::ReturnKeyFill;
        if (key.kind == Kind::Shift && shifted_)
            fill = ControlStyle::KeyFill;
        if (pressed)
            fill = ControlStyle::KeyPressedFill;
        // Restores the clip set below at the end of each iteration, including through the continue
        // statements, so one key's clip never limits the next key.
        GraphicsStateSaver saver(context);
        context.setFillColor(Color::fromWhite(0, 0.45f));
        context.beginPath();
        // The dark shadow is filled 1 point lower and before clipping, so it shows only as a
        // sliver under the key's bottom edge.
        context.addRoundedRect(f.offset(0, 1), 5);
        context.fillPath();
        context.beginPath();
        context.addRoundedRect(f, 5);
        context.clip();
        context.drawLinearGradient(Gradient::between(ControlPainter::shade(fill, 0.15f), ControlPainter::shade(fill, -0.06f)),
            {f.midX(), f.minY()}, {f.midX(), f.maxY()}, {true, true});
        // Exact colour equality: the return key's blue and the function fill get white text.
        bool darkLabel = fill == ControlStyle::KeyFill || fill == ControlStyle::KeyPressedFill;
        Color labelColor = darkLabel ? Color::black() : Color::white();
        if (key.kind == Kind::Shift) {
            ControlPainter::drawGlyph(context, ControlPainter::Glyph::Shift, f.inset(7, 10),
                shifted_ ? ControlStyle::ReturnKeyFill : Color::white());
            continue;
        }
        if (key.kind == Kind::Delete) {
            ControlPainter::drawGlyph(context, ControlPainter::Glyph::Delete, f.inset(6, 10), Color::white());
            continue;
        }
        bool character = key.kind == Kind::Character;
        // Letter keys always show capitals, whatever the shift state, while their output stays
        // lowercase unless shifted.
        std::string label = character && plane_ == KeyboardLayout::Plane::Letters ? uppercase(key.label) : key.label;
        const Font& font = character ? *letterFont : *functionFont;
        Size size = TextLayout::measure(label, font);
        context.setFillColor(labelColor);
        // The label is centred and its origin rounded to whole points.
        TextLayout::draw(context, label, Point {std::round(f.midX() - size.width / 2), std::round(f.midY() - size.height / 2)}, font);
    }
}

}  // namespace platform
