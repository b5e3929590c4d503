#include "shell/KeyboardInput.h"

namespace shell {

// No text input exists on the platform yet, so nothing takes typing.
bool KeyboardInput::insertText(const std::string&) { return false; }

bool KeyboardInput::pressKey(const std::string&) { return false; }

}  // namespace shell
