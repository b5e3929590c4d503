/*
 * Forwards typed text and the two named keys to the shared platform keyboard; any other key name
 * returns false without touching it.
 */
#include "shell/KeyboardInput.h"

#include "platform/ui/controls/Keyboard.h"

namespace shell {

bool KeyboardInput::insertText(const std::string& utf8) { return platform::Keyboard::shared().typeText(utf8); }

bool KeyboardInput::pressKey(const std::string& name)
{
    auto& keyboard = platform::Keyboard::shared();
    if (name == "Return")
        return keyboard.pressReturn();
    if (name == "BackSpace")
        return keyboard.pressDelete();
    return false;
}

}  // namespace shell
