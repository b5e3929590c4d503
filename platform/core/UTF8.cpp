/*
 * Checks and repairs UTF-8 by Unicode's table of well-formed byte sequences. sequenceLength()
 * reads the length from the lead byte, secondByteRange() narrows the second byte, and
 * maximalSubpart() counts how far a sequence is well begun. validSequenceLength() combines these
 * for one character. isValid() walks the text with it, sanitized() uses it to copy good characters
 * and replace bad runs, and prefix() cuts text at a character boundary.
 */
#include "platform/core/UTF8.h"

namespace platform {

namespace {

// U+FFFD, which append() writes as three bytes.
constexpr uint32_t replacementCharacter = 0xFFFD;

// The bounds of the second byte of a sequence led by `lead` (Unicode's table
// of well-formed byte sequences); the later bytes are 80..BF.
struct SecondByteRange {
    unsigned char low;
    unsigned char high;
};

// The narrow ranges refuse overlong forms after E0 and F0, surrogates after ED, and anything
// beyond U+10FFFF after F4.
SecondByteRange secondByteRange(unsigned char lead)
{
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F};
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    default:
        return {0x80, 0xBF};
    }
}

size_t sequenceLength(unsigned char lead)
{
    // C0, C1, F5..FF and continuation bytes 80..BF all give 0, as no sequence starts with them.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// How many bytes of a sequence starting at s[0] are a valid beginning
// (the maximal subpart), at least 1.
size_t maximalSubpart(std::string_view s)
{
    auto lead = static_cast<unsigned char>(s[0]);
    size_t length = sequenceLength(lead);
    // Such a lead byte, or a last byte, is a subpart of one byte.
    if (length < 2 || s.size() < 2)
        return 1;
    auto range = secondByteRange(lead);
    auto second = static_cast<unsigned char>(s[1]);
    if (second < range.low || second > range.high)
        return 1;
    size_t i = 2;
    // "E0 A0 41": the second byte is in range, 41 is no continuation byte, so the subpart is 2
    // bytes.
    while (i < length && i < s.size() && isContinuation(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

}  // namespace

size_t UTF8::validSequenceLength(std::string_view s)
{
    if (s.empty())
        return 0;
    size_t length = sequenceLength(static_cast<unsigned char>(s[0]));
    if (length == 0 || length > s.size())
        return 0;
    // A character is valid only when its whole expected length is well formed; an ASCII byte
    // always is.
    return maximalSubpart(s) == length || length == 1 ? length : 0;
}

bool UTF8::startsWithEncodedSurrogate(std::string_view s)
{
    // A second byte of A0 or more that is also a continuation byte means A0..BF.
    return s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xED && static_cast<unsigned char>(s[1]) >= 0xA0
        && isContinuation(static_cast<unsigned char>(s[1])) && isContinuation(static_cast<unsigned char>(s[2]));
}

bool UTF8::isValid(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t length = validSequenceLength(s.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string UTF8::sanitized(std::string_view s)
{
    // Valid text is copied as it is, with no scan byte by byte.
    if (isValid(s))
        return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t i = 0;
    while (i < s.size()) {
        std::string_view rest = s.substr(i);
        if (size_t length = validSequenceLength(rest)) {
            out.append(rest.substr(0, length));
            i += length;
            continue;
        }
        // An encoded surrogate (ED A0..BF xx) is one character that cannot
        // be written, not three stray bytes.
        if (startsWithEncodedSurrogate(rest)) {
            append(out, replacementCharacter);
            i += 3;
            continue;
        }
        append(out, replacementCharacter);
        // "C3 41" gives U+FFFD for C3 and then 'A', since the subpart is one byte.
        i += maximalSubpart(rest);
    }
    return out;
}

std::string_view UTF8::prefix(std::string_view s, size_t maximumBytes)
{
    if (s.size() <= maximumBytes)
        return s;
    size_t cut = maximumBytes;
    // s[cut] exists because s is longer than maximumBytes. For "C3 A9" with 1 byte, s[1] is a
    // continuation byte, so cut falls to 0 and the prefix is empty.
    while (cut > 0 && isContinuation(static_cast<unsigned char>(s[cut])))
        --cut;
    return s.substr(0, cut);
}

}  // namespace platform
