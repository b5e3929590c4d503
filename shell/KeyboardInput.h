#pragma once

#include <string>

namespace shell {

// Typing from the desktop keyboard or a script, handed to whatever text
// input is first responder. Each answers whether something took it.
class KeyboardInput {
public:
    static bool insertText(const std::string& utf8);
    // "Return" or "BackSpace".
    static bool pressKey(const std::string& name);
};

}  // namespace shell
