/*
 * Trims Unicode white space from both ends of UTF-8 text. decode() reads one well-formed sequence
 * and its code point, and contains() tests the code point against the set. trimmed() removes
 * characters from the front while they decode as members, then uses lastSequenceStart() to find
 * and test the last character; it stops at the first character that is not a member or does not
 * decode.
 */
#include "platform/core/UnicodeWhitespace.h"

#include <cstddef>
#include <cstdint>

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, with its
// code point; 0 when it is not one.
size_t decode(std::string_view text, char32_t& character)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    if (text.empty())
        return 0;
    uint8_t lead = byte(0);
    // C0 and C1 never lead, so two-byte overlong forms get a length of 0.
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (!length || text.size() < length)
        return 0;
    // The lead byte keeps 7 - length bits: 5 for two bytes, 4 for three, 3 for four.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Overlong three- and four-byte forms and values past U+10FFFF are refused.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
        return 0;
    character = value;
    return length;
}

// Where the UTF-8 sequence that ends text begins, or npos.
size_t lastSequenceStart(std::string_view text)
{
    // Looks back at most four bytes for a byte that is not a continuation byte; more stray
    // continuation bytes give npos.
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        if ((static_cast<uint8_t>(text[text.size() - back]) & 0xC0) != 0x80)
            return text.size() - back;
    }
    return std::string_view::npos;
}

}  // namespace

bool UnicodeWhitespace::contains(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view UnicodeWhitespace::trimmed(std::string_view text)
{
    char32_t character = 0;
    while (size_t length = decode(text, character)) {
        if (!contains(character))
            break;
        text.remove_prefix(length);
    }
    for (;;) {
        size_t start = lastSequenceStart(text);
        if (start == std::string_view::npos)
            break;
        std::string_view last = text.substr(start);
        // The last sequence must decode over all its bytes: for "E3 80 80" (U+3000) decode gives 3
        // and the character goes, while a cut-off sequence stops the trim.
        if (decode(last, character) != last.size() || !contains(character))
            break;
        text.remove_suffix(last.size());
    }
    return text;
}

}  // namespace platform
