#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The Unicode encodings JSON text may arrive in, and the UTF-8 checks and
// conversions the codec needs. Strings are kept in generalized UTF-8: a lone
// surrogate from a \u escape is encoded like any other code point, so that a
// following low surrogate can still join it.
class DataEncoding {
public:
    enum class Kind { UTF8, UTF16BigEndian, UTF16LittleEndian, UTF32BigEndian, UTF32LittleEndian };

    // The zero-byte pattern of the first four bytes; shorter texts are UTF-8.
    static Kind detect(std::span<const uint8_t> bytes);

    // Decodes text of the given encoding into UTF-8. False when the text does
    // not decode (a truncated code unit, an unpaired surrogate, a code point
    // beyond U+10FFFF); out is then empty.
    static bool convertToUTF8(std::span<const uint8_t> bytes, Kind encoding, std::vector<uint8_t>& out);

    // Length of the well-formed UTF-8 sequence at p that starts with a byte of
    // 0x80 or above, or 0 when it is malformed, overlong, a surrogate or cut
    // off by end.
    static size_t multiByteSequenceLength(const uint8_t* p, const uint8_t* end);
    // The same, but a surrogate encoded as three bytes is accepted.
    static size_t generalizedSequenceLength(const uint8_t* p, const uint8_t* end);

    static bool isValidUTF8(std::span<const uint8_t> bytes);

    // Appends one UTF-16 code unit, joining a low surrogate with a high
    // surrogate that ends out into the four-byte form of their character.
    static void appendCodeUnit(std::string& out, uint16_t unit);
    static void appendCodePoint(std::string& out, uint32_t codePoint);

    // Replaces malformed sequences with U+FFFD; for text meant for people.
    static std::string replacingInvalidSequences(std::span<const uint8_t> bytes);
};
