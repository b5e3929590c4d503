#include "sandbox/JSONText.h"

#include "platform/core/UTF8.h"

#include <cstdint>
#include <cstdio>

namespace sandbox {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0.
size_t utf8SequenceLength(std::string_view s, size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    // Only lead bytes 0xC2–0xDF, 0xE0–0xEF and 0xF0–0xF4 start a sequence; ASCII, continuation
    // bytes, 0xC0, 0xC1 and anything above 0xF4 give 0. A sequence cut off by the end of the text
    // also gives 0.
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (length == 0 || i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

void appendUTF8(std::string& out, uint32_t codePoint) { platform::UTF8::append(out, codePoint); }

}  // namespace

std::string JSONText::quoted(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (size_t length = utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            // Skips the continuation bytes just copied; the loop's ++i then steps past the whole
            // sequence.
            i += length - 1;
        } else {
            // A stray byte such as a lone 0xE9 is appended as the UTF-8 for U+00E9, so the literal
            // stays valid JSON.
            appendUTF8(out, c);
        }
    }
    return out + "\"";
}

}  // namespace sandbox
