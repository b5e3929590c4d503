/*
 * Turns platform values into compact JSON text. writeValue dispatches on the value's kind to the
 * number, string, array and dictionary writers, which recurse through it and all append to one
 * Output. Output is a buffer over a std::string that keeps slack past the written length and trims
 * it back when destroyed. Strings are copied in runs between the bytes findWriteSpecial stops at,
 * and kEscape picks the escape for each stop. Any value that cannot be written throws
 * JSONSerializationException; the public members wrap these writers, checking the value's kind
 * first where they need one.
 */
#include "json/JSONSerializer.h"

#include "json/DataEncoding.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializationException.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::Value;

namespace {

// For each byte: 0 when written as it is, otherwise the character that
// follows the backslash ('u' for a \u00XX escape), or 1 for the lead byte of
// a multi-byte sequence.
constexpr std::array<char, 256> makeEscapeTable()
{
    // Built at compile time: every byte starts at 0, meaning "copy as is", and the loops and
    // assignments below mark only the bytes that need handling.
    std::array<char, 256> table {};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    // Marking every non-ASCII byte sends it to the multi-byte branch of writeString, where the
    // sequence is checked rather than copied blindly.
    for (int c = 0x80; c < 0x100; ++c)
        table[c] = 1;
    return table;
}

constexpr std::array<char, 256> kEscape = makeEscapeTable();
constexpr char kHex[] = "0123456789abcdef";

// A growable output buffer that writes without per-byte capacity checks.
class Output {
public:
    explicit Output(std::string& target)
        : target_(target)
        , length_(target.size())
    {
        // Keeps 256 bytes of slack past the existing text so short appends seldom resize; length_,
        // not the string's size, marks the real end.
        if (target_.size() < length_ + 256)
            target_.resize(length_ + 256);
    }
    // This also runs during unwinding, so after a throw the target keeps only the bytes committed
    // before it.
    ~Output() { target_.resize(length_); }

    // Returns writable room for n bytes without moving the end. The caller writes, then calls
    // commit with the count actually used. Growth at least doubles the size, so repeated appends
    // cost amortised constant time.
    char* reserve(size_t n)
    {
        if (length_ + n > target_.size())
            target_.resize(std::max(target_.size() * 2, length_ + n));
        return target_.data() + length_;
    }
    void commit(size_t n) { length_ += n; }
    void append(const void* data, size_t n)
    {
        std::memcpy(reserve(n), data, n);
        length_ += n;
    }
    void append(char c)
    {
        *reserve(1) = c;
        ++length_;
    }

private:
    std::string& target_;
    size_t length_;
};

inline const uint8_t* findWriteSpecial(const uint8_t* p, const uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i controlLimit = _mm_set1_epi8(0x20);
    // Checks 16 bytes per step. The lowest set mask bit is the offset of the first byte to handle.
    // A tail shorter than 16 bytes falls through to the table loop below.
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                   _mm_or_si128(_mm_cmpeq_epi8(chunk, slash), _mm_cmplt_epi8(chunk, controlLimit)));
        // Signed comparison: bytes of 0x80 and above count as below 0x20 too.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && !kEscape[*p])
        ++p;
    return p;
}

void writeUnitEscape(Output& out, unsigned unit)
{
    char* d = out.reserve(6);
    d[0] = '\\';
    d[1] = 'u';
    d[2] = kHex[(unit >> 12) & 15];
    d[3] = kHex[(unit >> 8) & 15];
    d[4] = kHex[(unit >> 4) & 15];
    d[5] = kHex[unit & 15];
    out.commit(6);
}

// False when the text is not generalized UTF-8.
bool writeString(Output& out, std::string_view text)
{
    auto p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    out.append('"');
    for (;;) {
        // Everything up to the next special byte is copied in one append; the special byte is then
        // handled and the loop resumes after it.
        const uint8_t* special = findWriteSpecial(p, end);
        out.append(p, static_cast<size_t>(special - p));
        p = special;
        if (p >= end)
            break;
        char escape = kEscape[*p];
        if (escape == 1) {
            // Well-formed sequences pass through; a surrogate kept from a
            // \u escape goes back out as one.
            const uint8_t* run = p;
            // Takes the whole run of non-ASCII bytes together and appends it as one piece, cut
            // only where an encoded surrogate is replaced by an escape.
            while (p < end && *p >= 0x80) {
                size_t n = DataEncoding::generalizedSequenceLength(p, end);
                if (!n)
                    return false;
                if (p[0] == 0xED && p[1] >= 0xA0) {
                    out.append(run, static_cast<size_t>(p - run));
                    writeUnitEscape(out, 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
                    run = p + n;
                }
                p += n;
            }
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }
        if (escape == 'u') {
            writeUnitEscape(out, *p);
        } else {
            char pair[2] = {'\\', escape};
            out.append(pair, 2);
        }
        ++p;
    }
    out.append('"');
    return true;
}

void writeNumber(Output& out, const Value& number)
{
    // 32 bytes is enough for any int64 and for the shortest form of any double.
    char* d = out.reserve(32);
    std::to_chars_result result;
    if (number.isInteger()) {
        result = std::to_chars(d, d + 32, number.asInteger());
    } else {
        double value = number.asDouble();
        if (!std::isfinite(value))
            throw JSONSerializationException::couldNotSerialize(number.description());
        // Whole numbers within the exact integer range are written as
        // integers (100000, not 1e+05); integer formatting is also the
        // faster. Everything else gets the shortest text that reads back.
        constexpr double kExactIntegerLimit = 9007199254740992.0;
        // For example, 100000.0 passes every test and is written as 100000, and 0.5 fails the
        // equality and goes to the double path. -0.0 is excluded so that its sign survives as -0,
        // and 1e20 is outside the limits and written as 1e+20.
        if (value > -kExactIntegerLimit && value < kExactIntegerLimit && value == static_cast<double>(static_cast<int64_t>(value))
            && !(value == 0 && std::signbit(value)))
            result = std::to_chars(d, d + 32, static_cast<int64_t>(value));
        else
            result = std::to_chars(d, d + 32, value);
    }
    out.commit(static_cast<size_t>(result.ptr - d));
}

void writeValue(Output& out, const Value& value, int depth);

// Text the reader would refuse is not written: containers nest no deeper
// than it reads, which also bounds the recursion here.
void enterContainer(const Value& container, int& depth)
{
    // depth is a copy, so the increment counts only this container's ancestors. A top-level array
    // reaches 1, and the 513th nested container throws.
    if (++depth > JSONScanner::maximumNestingDepth)
        throw JSONSerializationException::couldNotSerialize(container.description());
}

void writeArray(Output& out, const Value& array, int depth)
{
    enterContainer(array, depth);
    out.append('[');
    bool first = true;
    for (const Value& element : array.elements()) {
        if (!first)
            out.append(',');
        first = false;
        writeValue(out, element, depth);
    }
    out.append(']');
}

void writeDictionary(Output& out, const Value& dictionary, int depth)
{
    enterContainer(dictionary, depth);
    out.append('{');
    bool first = true;
    for (const auto& entry : dictionary.entries()) {
        if (!first)
            out.append(',');
        first = false;
        if (!writeString(out, entry.key.asString()))
            throw JSONSerializationException::couldNotSerialize(entry.key.description());
        out.append(':');
        writeValue(out, entry.value, depth);
    }
    out.append('}');
}

// depth: the containers around value.
void writeValue(Output& out, const Value& value, int depth)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        out.append("null", 4);
        return;
    case Value::Kind::Boolean:
        if (value.asBoolean())
            out.append("true", 4);
        else
            out.append("false", 5);
        return;
    case Value::Kind::Integer:
    case Value::Kind::Double:
        writeNumber(out, value);
        return;
    case Value::Kind::String:
        if (!writeString(out, value.asString()))
            throw JSONSerializationException::couldNotSerialize(value.description());
        return;
    case Value::Kind::Array:
        writeArray(out, value, depth);
        return;
    case Value::Kind::Dictionary:
        writeDictionary(out, value, depth);
        return;
    case Value::Kind::Bytes: {
        // Bytes are written as the text they hold, which must be UTF-8.
        auto bytes = value.asBytes();
        if (!DataEncoding::isValidUTF8(bytes)
            || !writeString(out, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
            throw JSONSerializationException::couldNotSerialize(value.description());
        return;
    }
    }
    // Reached only for a kind the switch does not handle.
    throw JSONSerializationException::cannotSerializeType(std::string(Value::kindName(value.kind())));
}

template<typename Write>
std::string writeWith(Write write)
{
    std::string text;
    {
        // The braces make Output trim text to its written length before text is returned.
        Output out(text);
        write(out);
    }
    return text;
}

}  // namespace

void JSONSerializer::appendObject(std::string& out, const Value& object) const
{
    // Appends after the existing contents of out, which Output leaves untouched.
    Output output(out);
    writeValue(output, object, 0);
}

std::string JSONSerializer::serializeObject(const Value& object) const
{
    return writeWith([&](Output& out) { writeValue(out, object, 0); });
}

std::string JSONSerializer::serializeNull(const Value&) const { return "null"; }

std::string JSONSerializer::serializeNumber(const Value& number) const
{
    // Booleans are checked first and written as JSON literals, so they are not refused by the
    // number test below.
    if (number.isBoolean())
        return number.asBoolean() ? "true" : "false";
    if (!number.isNumber())
        throw JSONSerializationException::couldNotSerialize(number.description());
    return writeWith([&](Output& out) { writeNumber(out, number); });
}

std::string JSONSerializer::serializeString(std::string_view string) const
{
    return writeWith([&](Output& out) {
        if (!writeString(out, string))
            throw JSONSerializationException::couldNotSerialize(Value(string).description());
    });
}

std::string JSONSerializer::serializeArray(const Value& array) const
{
    if (!array.isArray())
        throw JSONSerializationException::couldNotSerialize(array.description());
    return writeWith([&](Output& out) { writeArray(out, array, 0); });
}

std::string JSONSerializer::serializeDictionary(const Value& dictionary) const
{
    if (!dictionary.isDictionary())
        throw JSONSerializationException::couldNotSerialize(dictionary.description());
    return writeWith([&](Output& out) { writeDictionary(out, dictionary, 0); });
}
