/*
 * Encodes bytes as standard base64 with = padding and decodes it back, using a 256-entry reverse
 * table built at compile time from the same alphabet.
 */
#include "platform/contacts/Base64.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, which decode rejects; = is not in the table and is
// handled before the lookup.
constexpr std::array<int8_t, 256> makeReverse()
{
    std::array<int8_t, 256> reverse {};
    reverse.fill(-1);
    for (int i = 0; i < 64; ++i)
        reverse[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return reverse;
}

constexpr auto reverse = makeReverse();

}  // namespace

std::string Base64::encode(std::string_view bytes)
{
    std::string out;
    // Each started group of three bytes gives four characters, so 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One leftover byte gives two characters and ==, two leftover bytes give three characters and
    // =. For example, M encodes to TQ==.
    if (size_t rest = bytes.size() - i) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    // Data characters and = both count as symbols, so padded input must total a multiple of four:
    // TQ== passes, TQ= fails, and unpadded TQ passes.
    size_t symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        int8_t value = reverse[static_cast<unsigned char>(c)];
        // A data character after any = fails, so padding can only come at the end.
        if (value < 0 || padding)
            return std::nullopt;
        ++symbols;
        buffer = (buffer << 6) | uint32_t(value);
        bits += 6;
        // Bits arrive six at a time, and a byte is emitted whenever eight are available; the mask
        // discards older bits, so overflow out of the top of buffer is harmless.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Unpadded input is common in the wild; only a lone sixth bit is wrong.
    if (padding > 2 || (symbols % 4 == 1) || (padding && symbols % 4 != 0))
        return std::nullopt;
    return out;
}

}  // namespace platform
