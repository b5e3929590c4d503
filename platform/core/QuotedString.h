#pragma once

#include <string>
#include <string_view>

namespace platform {

// Double-quoted text with backslash escapes, as logs and property lists
// write it. Other control characters become \u00XX or three octal digits.
class QuotedString {
public:
    enum class ControlEscape { Unicode, Octal };
    static void append(std::string& out, std::string_view text, ControlEscape style);
};

}  // namespace platform
