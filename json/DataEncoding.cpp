/*
 * Detects the Unicode encoding of a byte buffer from its zero bytes, converts UTF-16 and UTF-32
 * text to UTF-8, and checks or repairs UTF-8 through platform::UTF8. The JSON scanner detects and
 * converts when it loads a buffer, measures string bytes with multiByteSequenceLength(), and
 * builds escaped text with appendCodeUnit().
 */
#include "json/DataEncoding.h"

#include "platform/core/UTF8.h"

DataEncoding::Kind DataEncoding::detect(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return Kind::UTF8;
    bool z0 = bytes[0] == 0, z1 = bytes[1] == 0, z2 = bytes[2] == 0, z3 = bytes[3] == 0;
    // Each pattern is an ASCII character with its zero padding; '{' followed by '"' in UTF-16
    // little-endian reads 7B 00 22 00 and matches the fourth test.
    if (z0 && z1 && z2 && !z3)
        return Kind::UTF32BigEndian;
    if (z0 && !z1 && z2 && !z3)
        return Kind::UTF16BigEndian;
    if (!z0 && z1 && z2 && z3)
        return Kind::UTF32LittleEndian;
    if (!z0 && z1 && !z2 && z3)
        return Kind::UTF16LittleEndian;
    return Kind::UTF8;
}

namespace {

void appendUTF8(std::vector<uint8_t>& out, uint32_t c)
{
    char bytes[4];
    size_t length = platform::UTF8::encode(c, bytes);
    out.insert(out.end(), bytes, bytes + length);
}

bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string_view textFrom(const uint8_t* p, const uint8_t* end)
{
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)};
}

}  // namespace

bool DataEncoding::convertToUTF8(std::span<const uint8_t> bytes, Kind encoding, std::vector<uint8_t>& out)
{
    out.clear();
    if (encoding == Kind::UTF8) {
        out.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool bigEndian = encoding == Kind::UTF16BigEndian || encoding == Kind::UTF32BigEndian;
    size_t unit = (encoding == Kind::UTF16BigEndian || encoding == Kind::UTF16LittleEndian) ? 2 : 4;
    // A length that is not a whole number of code units, such as 5 bytes of UTF-16, fails.
    if (bytes.size() % unit) {
        out.clear();
        return false;
    }
    out.reserve(bytes.size() / unit * (unit == 2 ? 3 : 4) / 2 + 1);
    auto read = [&](size_t i) -> uint32_t {
        uint32_t v = 0;
        for (size_t k = 0; k < unit; ++k) {
            // Big-endian takes the bytes in order and little-endian from the last byte back, so 41
            // 00 in UTF-16 little-endian reads as 0x0041.
            uint32_t b = bytes[i + (bigEndian ? k : unit - 1 - k)];
            v = (v << 8) | b;
        }
        return v;
    };
    for (size_t i = 0; i < bytes.size(); i += unit) {
        uint32_t c = read(i);
        // A high surrogate is joined only when another whole unit follows; otherwise it stays
        // alone and is rejected below.
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 2 < bytes.size()) {
            uint32_t low = read(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Catches a lone low surrogate, a high one without its partner, and UTF-32 values beyond
        // the Unicode range.
        if (isSurrogate(c) || c > 0x10FFFF) {
            out.clear();
            return false;
        }
        appendUTF8(out, c);
    }
    return true;
}

size_t DataEncoding::multiByteSequenceLength(const uint8_t* p, const uint8_t* end)
{
    return *p < 0x80 ? 0 : platform::UTF8::validSequenceLength(textFrom(p, end));
}

size_t DataEncoding::generalizedSequenceLength(const uint8_t* p, const uint8_t* end)
{
    return platform::UTF8::startsWithEncodedSurrogate(textFrom(p, end)) ? 3 : multiByteSequenceLength(p, end);
}

bool DataEncoding::isValidUTF8(std::span<const uint8_t> bytes)
{
    return platform::UTF8::isValid(textFrom(bytes.data(), bytes.data() + bytes.size()));
}

void DataEncoding::appendCodePoint(std::string& out, uint32_t c) { platform::UTF8::append(out, c); }

void DataEncoding::appendCodeUnit(std::string& out, uint16_t unit)
{
    if (unit >= 0xDC00 && unit <= 0xDFFF && out.size() >= 3) {
        auto tail = reinterpret_cast<const uint8_t*>(out.data() + out.size() - 3);
        // A high surrogate D800-DBFF encodes as ED A0-AF xx.
        if (tail[0] == 0xED && tail[1] >= 0xA0 && tail[1] <= 0xAF) {
            // Rebuilds the high surrogate from its three-byte form: ED A0 BD gives 0xD000 | 0x800
            // | 0x3D = 0xD83D, and with unit DE00 the pair becomes U+1F600 in four bytes.
            uint32_t high = 0xD000 | ((tail[1] & 0x3F) << 6) | (tail[2] & 0x3F);
            out.resize(out.size() - 3);
            appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
    }
    appendCodePoint(out, unit);
}

std::string DataEncoding::replacingInvalidSequences(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            out += static_cast<char>(*p++);
            continue;
        }
        // Each byte that starts no valid sequence becomes one U+FFFD and the scan moves on by one
        // byte, so C3 28 gives U+FFFD followed by '('.
        size_t n = multiByteSequenceLength(p, end);
        if (n) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++p;
        }
    }
    return out;
}
