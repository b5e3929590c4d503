#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

// What the keyboard types into. The input that holds the keyboard is the
// first responder for text; it gets the keyboard with Keyboard::attach and
// gives it back with Keyboard::detach.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual std::string text() const = 0;
    virtual void insertText(std::string_view) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnKeyPressed() = 0;
    virtual std::string returnKeyTitle() const { return "return"; }
    virtual TextAutocapitalizationType autocapitalizationType() const { return TextAutocapitalizationType::None; }
    // Another input took the keyboard away.
    virtual void keyboardDidDetach() {}
};

}  // namespace platform
