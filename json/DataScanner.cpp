/*
 * Implements the byte cursor: a buffer is taken either by retaining a value or by borrowing a
 * span, and setData() passes it through the virtual loadBuffer() so a subclass can convert it
 * before assignBuffer() points start_, end_ and current_ at the bytes. The scan methods read
 * forward from current_ and move it only when they match, with storeRun() as the shared step that
 * checks a matched run is valid UTF-8 before copying it out. Numbers are taken as a run of
 * doubleCharacters_ and converted with std::from_chars.
 */
#include "json/DataScanner.h"

#include "json/DataEncoding.h"
#include "platform/core/NumberText.h"

#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>

DataScanner::DataScanner()
    : doubleCharacters_(defaultDoubleCharacters())
{
}

DataScanner::DataScanner(const platform::Value& data)
    : DataScanner()
{
    // While the base is being constructed, loadBuffer() resolves to this class's version, not a
    // subclass's.
    DataScanner::setData(data);
}

DataScanner::DataScanner(std::span<const uint8_t> data)
    : DataScanner()
{
    DataScanner::setData(data);
}

DataScanner::~DataScanner() = default;

void DataScanner::setData(const platform::Value& data)
{
    if (data.isNull()) {
        retained_ = {};
        source_ = {};
        assignBuffer({}, {});
        return;
    }
    // Short values live inline, so another value of the same length can sit
    // at the same address: compare the values, not their bytes' address.
    if (!retained_.isNull() && retained_.isIdenticalTo(data) && holds(retained_.asBytes()))
        return;
    // retained_ keeps the value alive for as long as the cursor points into its bytes.
    retained_ = data;
    // Inline strings live inside the value: view the retained copy.
    loadBuffer(retained_.asBytes());
}

void DataScanner::setData(std::span<const uint8_t> data)
{
    // An empty scanner (start_ null) always loads; otherwise the same pointer and size as the
    // buffer held keeps the current position.
    if (start_ && holds(data))
        return;
    loadBuffer(data);
}

void DataScanner::loadBuffer(std::span<const uint8_t> data) { assignBuffer(data, data); }

void DataScanner::assignBuffer(std::span<const uint8_t> source, std::span<const uint8_t> bytes)
{
    source_ = source;
    start_ = bytes.data();
    length_ = bytes.size();
    end_ = start_ + length_;
    current_ = start_;
}

bool DataScanner::scanCharacter(char16_t character)
{
    if (current_ >= end_ || *current_ != character)
        return false;
    ++current_;
    return true;
}

char16_t DataScanner::scanCharacter()
{
    if (current_ >= end_)
        return 0;
    return *current_++;
}

bool DataScanner::scanUTF8String(const char* literal, std::string* out)
{
    return scanString(literal, out);
}

bool DataScanner::scanString(std::string_view string, std::string* out)
{
    // The length is checked first so memcmp never reads past end_; an empty string matches without
    // moving.
    if (static_cast<size_t>(end_ - current_) < string.size())
        return false;
    if (!string.empty() && std::memcmp(current_, string.data(), string.size()) != 0)
        return false;
    current_ += string.size();
    if (out)
        *out = string;
    return true;
}

bool DataScanner::storeRun(const uint8_t* last, std::string* out)
{
    if (out) {
        // Validation happens only when text is asked for; with out null an invalid run is still
        // consumed.
        if (!DataEncoding::isValidUTF8({current_, last}))
            return false;
        out->assign(reinterpret_cast<const char*>(current_), static_cast<size_t>(last - current_));
    }
    current_ = last;
    return true;
}

bool DataScanner::scanCharactersFromSet(const DataCharacterSet& set, std::string* out)
{
    const uint8_t* p = current_;
    while (p < end_ && set.contains(*p))
        ++p;
    return p != current_ && storeRun(p, out);
}

bool DataScanner::scanUpToCharactersFromSet(const DataCharacterSet& set, std::string* out)
{
    const uint8_t* p = current_;
    while (p < end_ && !set.contains(*p))
        ++p;
    return p != current_ && storeRun(p, out);
}

bool DataScanner::scanUpToString(std::string_view delimiter, std::string* out)
{
    if (delimiter.empty())
        return false;
    const uint8_t* p = current_;
    // A zero byte ends the search as if the text ended there, so a delimiter after it is never
    // found.
    for (; p < end_ && *p; ++p) {
        // With fewer bytes left than the delimiter holds it can no longer match, so the scan fails
        // and nothing moves.
        if (static_cast<size_t>(end_ - p) < delimiter.size())
            return false;
        if (std::memcmp(p, delimiter.data(), delimiter.size()) == 0) {
            // A delimiter right at the cursor succeeds with an empty string and consumes nothing.
            if (p == current_) {
                if (out)
                    out->clear();
                return true;
            }
            return storeRun(p, out);
        }
    }
    return false;
}

double DataScanner::doubleFromLeadingPart(const uint8_t* first, const uint8_t* last)
{
    double value = 0;
    auto begin = reinterpret_cast<const char*>(first);
    // from_chars reads the longest prefix that forms a number, so "1.2.3" gives 1.2 and "12.5e"
    // gives 12.5.
    auto result = std::from_chars(begin, reinterpret_cast<const char*>(last), value);
    if (result.ec == std::errc::result_out_of_range)
        return platform::NumberText::outOfRange(std::string_view(begin, static_cast<size_t>(result.ptr - begin)));
    // No number at all, as in "-" or "e5", yields 0.
    return result.ec == std::errc() ? value : 0.0;
}

bool DataScanner::scanNumber(double* out)
{
    const uint8_t* p = current_;
    while (p < end_ && doubleCharacters_.contains(*p))
        ++p;
    if (p == current_)
        return false;
    if (out)
        *out = doubleFromLeadingPart(current_, p);
    current_ = p;
    return true;
}

void DataScanner::skipWhitespace() { skipWhitespaceInline(); }

const uint8_t* DataScanner::skipWhitespaceRun(const uint8_t* p, const uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    // controlSpan is 4, the distance from tab to carriage return, covering tab, newline, vertical
    // tab, form feed and carriage return; with space this is the set of kWhitespaceMask.
    const __m128i controlSpan = _mm_set1_epi8('\r' - '\t');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Tab to carriage return: (c - '\t') <= 4, unsigned.
        __m128i offset = _mm_sub_epi8(chunk, tab);
        // min(offset, 4) equals offset only when offset is at most 4 as an unsigned byte; bytes
        // below tab wrap to large values and fail.
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(offset, controlSpan), offset);
        __m128i white = _mm_or_si128(_mm_cmpeq_epi8(chunk, space), control);
        // Bits are set for bytes that are not white space; the lowest one is the index of the
        // first such byte in the chunk.
        unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFF;
        if (other)
            return p + __builtin_ctz(other);
        p += 16;
    }
#endif
    // Fewer than 16 bytes left, or no SSE2: tested byte by byte.
    while (p < end && isWhitespace(*p))
        ++p;
    return p;
}

std::string DataScanner::remainingString() const
{
    return DataEncoding::replacingInvalidSequences({current_, end_});
}
