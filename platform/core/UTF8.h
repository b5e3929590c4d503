#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Encoding one code point as UTF-8. Surrogates are encoded like any other
// value (generalized UTF-8), so a caller that must reject them checks first.
class UTF8 {
public:
    // Well-formed UTF-8 only: no overlong forms, surrogates or code points
    // beyond U+10FFFF.
    static bool isValid(std::string_view);

    // The text as well-formed UTF-8: each maximal ill-formed subsequence
    // becomes one U+FFFD, and so does each encoded surrogate (a lone one
    // left by a JSON "\udc00" escape, or a pair never joined). Text from
    // outside passes through here before it is stored or sent.
    static std::string sanitized(std::string_view);

    // The longest prefix of at most maximumBytes that does not end inside
    // a UTF-8 sequence.
    static std::string_view prefix(std::string_view, size_t maximumBytes);

    // How many bytes the character starting at s[0] takes when it is
    // well-formed (1 to 4), or 0.
    static size_t validSequenceLength(std::string_view s);
    // Whether s starts with an encoded surrogate (ED A0..BF, then a
    // continuation byte): what generalized UTF-8 allows and UTF-8 does not.
    static bool startsWithEncodedSurrogate(std::string_view s);

    // Writes 1 to 4 bytes and returns how many.
    static size_t encode(uint32_t codePoint, char* out)
    {
        if (codePoint < 0x80) {
            out[0] = static_cast<char>(codePoint);
            return 1;
        }
        if (codePoint < 0x800) {
            out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
            out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
            return 2;
        }
        if (codePoint < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
            out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 4;
    }

    static void append(std::string& out, uint32_t codePoint)
    {
        char bytes[4];
        out.append(bytes, encode(codePoint, bytes));
    }
};

}  // namespace platform
