#pragma once

#include <string_view>

namespace platform {

// The platform's white-space-and-newline set: the Unicode space separators
// (U+0020, U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000), the
// line and paragraph separators U+2028 and U+2029, tab and the newlines
// U+000A to U+000D and U+0085.
class UnicodeWhitespace {
public:
    static bool contains(char32_t character);
    // UTF-8 text without the set's characters at either end; bytes that are
    // not UTF-8 are never trimmed.
    static std::string_view trimmed(std::string_view text);
};

}  // namespace platform
