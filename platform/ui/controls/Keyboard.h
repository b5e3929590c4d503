#pragma once

#include "platform/core/Value.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/KeyboardLayout.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class TextInput;
class Window;

// The on-screen keyboard, a process-wide service. When a text input takes it
// (attach) it slides up from the bottom of the screen in a window of its own;
// when the input lets go (detach) it slides away. Observers hear of it
// through the default notification center, with the keyboard's bounds and
// its centre before and after the slide in the user info.
//
// Typing comes from touches on its keys and from the desktop's keyboard,
// which the shell hands over through typeText, pressDelete and pressReturn.
class Keyboard : public View {
public:
    static Keyboard& shared();

    static constexpr const char* WillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* DidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* WillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* DidHideNotification = "KeyboardDidHideNotification";
    // A rectangle as {"x", "y", "width", "height"}.
    static constexpr const char* BoundsUserInfoKey = "KeyboardBoundsUserInfoKey";
    // Points as {"x", "y"} in screen coordinates.
    static constexpr const char* CenterBeginUserInfoKey = "KeyboardCenterBeginUserInfoKey";
    static constexpr const char* CenterEndUserInfoKey = "KeyboardCenterEndUserInfoKey";
    static constexpr double AnimationDuration = 0.3;
    static constexpr float WindowLevel = 1;

    static Value rectValue(const Rect&);
    static std::optional<Rect> rectFromValue(const Value&);
    static Value pointValue(Point);
    // Where the keyboard sits when it is up.
    static Rect frameOnScreen();

    void attach(const std::shared_ptr<TextInput>&);
    // Nothing happens unless that input holds the keyboard.
    void detach(const TextInput*);
    std::shared_ptr<TextInput> activeInput() const { return input_.lock(); }
    // Up or on its way up.
    bool isVisible() const;

    // The desktop keyboard. Each answers whether an input took the key.
    bool typeText(std::string_view);
    bool pressDelete();
    bool pressReturn();

    KeyboardLayout::Plane plane() const { return plane_; }
    bool isShifted() const { return shifted_; }
    const std::vector<KeyboardLayout::Key>& keys() const { return keys_; }
    // The key with that output (or label), in screen coordinates.
    std::optional<Rect> screenFrameOfKey(std::string_view outputOrLabel) const;

    // Takes the keyboard down at once and forgets its input.
    void resetForTesting();

    void drawRect(GraphicsContext&, const Rect&) override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;

    Keyboard();

private:
    enum class State { Hidden, Showing, Shown, Hiding };

    void show();
    void hide();
    void post(const char* name, bool showing);
    void press(size_t keyIndex);
    void rebuildKeys();
    void updateAutomaticShift();

    std::shared_ptr<Window> window_;
    std::weak_ptr<TextInput> input_;
    const TextInput* inputIdentity_ = nullptr;
    State state_ = State::Hidden;
    KeyboardLayout::Plane plane_ = KeyboardLayout::Plane::Letters;
    bool shifted_ = false;
    std::vector<KeyboardLayout::Key> keys_;
    std::optional<size_t> pressedKey_;
};

}  // namespace platform
