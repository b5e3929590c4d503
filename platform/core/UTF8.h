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

    // The longest start of the text of at most maximumBytes that ends
    // between characters: how a text from outside is cut to a limit.
    static std::string_view prefix(std::string_view text, size_t maximumBytes)
    {
        if (text.size() <= maximumBytes)
            return text;
        size_t end = maximumBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        return text.substr(0, end);
    }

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
