#include "json/JSONScanner.h"

#include "json/DataEncoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::DictionaryEntry;
using platform::Error;
using platform::Value;

namespace {

// The first byte at or after p that ends a plain run inside a string: a
// quote, a backslash or the lead of a multi-byte sequence.
inline const uint8_t* findStringSpecial(const uint8_t* p, const uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) | static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (mask)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p < 0x80)
        ++p;
    return p;
}

inline int hexDigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

JSONScanner::JSONScanner() = default;

JSONScanner::JSONScanner(const Value& data)
{
    setData(data);
}

JSONScanner::JSONScanner(std::span<const uint8_t> data)
{
    setData(data);
}

JSONScanner::~JSONScanner() = default;

void JSONScanner::setData(std::span<const uint8_t> data)
{
    if (start_ && holds(data))
        return;
    DataEncoding::Kind encoding = DataEncoding::detect(data);
    if (encoding == DataEncoding::Kind::UTF8) {
        converted_.clear();
        assignBuffer(data, data);
        return;
    }
    DataEncoding::convertToUTF8(data, encoding, converted_);
    assignBuffer(data, converted_);
}

Error JSONScanner::errorFor(Failure failure)
{
    struct Entry {
        int code;
        const char* message;
    };
    static constexpr Entry table[] = {
        {0, ""},
        {DictionaryStartMissing, "Could not scan dictionary. Dictionary that does not start with '{' character."},
        {DictionaryKeyInvalid, "Could not scan dictionary. Failed to scan a key."},
        {DictionaryColonMissing, "Could not scan dictionary. Key was not terminated with a ':' character."},
        {DictionaryValueInvalid, "Could not scan dictionary. Failed to scan a value."},
        {DictionaryCommaMissing, "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
        {DictionaryEndMissing, "Could not scan dictionary. Dictionary not terminated by a '}' character."},
        {ArrayStartMissing, "Could not scan array. Array that does not start with '[' character."},
        {ArrayValueInvalid, "Could not scan array. Could not scan a value."},
        {ArrayCommaMissing, "Could not scan array. Array not terminated by a ']' character."},
        {ArrayEndMissing, "Could not scan array. Array not terminated by a ']' character."},
        {StringStartMissing, "Could not scan string constant. String not started by a '\"' character."},
        {StringUnicodeInvalid, "Could not scan string constant. Unicode character could not be decoded."},
        {StringEscapeUnknown, "Could not scan string constant. Unknown escape code."},
        {NumberMissing, "Could not scan number constant."},
        {NestingTooDeep, "Could not scan dictionary. Dictionary nested deeper than 512 levels."},
        {NestingTooDeep, "Could not scan array. Array nested deeper than 512 levels."},
        {StringUnterminated, "Could not scan string constant. String not terminated by a '\"' character."},
        {StringNotUTF8, "Could not scan string constant. String is not valid UTF-8."},
    };
    static_assert(maximumNestingDepth == 512, "the nesting messages name the limit");
    const Entry& entry = table[static_cast<size_t>(failure)];
    return Error(errorDomain, entry.code, std::string(entry.message));
}

bool JSONScanner::report(bool succeeded, Error* error)
{
    if (!succeeded && error)
        *error = errorFor(failure_);
    return succeeded;
}

bool JSONScanner::scanJSONObject(std::optional<Value>* out, Error* error)
{
    failure_ = Failure::None;
    depth_ = 0;
    const uint8_t* start = current_;
    Value value;
    bool present = false;
    bool succeeded = scanValue(value, present);
    if (!succeeded)
        current_ = start;  // also undo the white space skipped before the value
    if (succeeded && out)
        *out = present ? std::optional<Value>(std::move(value)) : std::nullopt;
    return report(succeeded, error);
}

#define TW_JSON_SCAN_ENTRY(method, scan)                         \
    bool JSONScanner::method(Value* out, Error* error)           \
    {                                                            \
        failure_ = Failure::None;                                \
        depth_ = 0;                                              \
        Value value;                                             \
        bool succeeded = scan(value);                            \
        if (succeeded && out)                                    \
            *out = std::move(value);                             \
        return report(succeeded, error);                         \
    }

TW_JSON_SCAN_ENTRY(scanJSONDictionary, scanDictionary)
TW_JSON_SCAN_ENTRY(scanJSONArray, scanArray)
TW_JSON_SCAN_ENTRY(scanJSONStringConstant, scanStringValue)
TW_JSON_SCAN_ENTRY(scanJSONNumberConstant, scanNumberValue)
#undef TW_JSON_SCAN_ENTRY

bool JSONScanner::scanNotQuoteCharactersIntoString(std::string* out)
{
    const uint8_t* p = current_;
    while (p < end_ && *p != '"' && *p != '\\')
        ++p;
    if (p == current_)
        return false;
    if (out) {
        if (!DataEncoding::isValidUTF8({current_, p}))
            return false;
        out->assign(reinterpret_cast<const char*>(current_), static_cast<size_t>(p - current_));
    }
    current_ = p;
    return true;
}

bool JSONScanner::scanValue(Value& out, bool& present)
{
    skipWhitespaceInline();
    present = true;
    if (current_ < end_) {
        auto literal = [&](std::string_view text) {
            if (static_cast<size_t>(end_ - current_) < text.size()
                || std::string_view(reinterpret_cast<const char*>(current_), text.size()) != text)
                return false;
            current_ += text.size();
            return true;
        };
        switch (*current_) {
        case '"':
        case '\'':
            return scanStringValue(out);
        case '{':
            return scanDictionary(out);
        case '[':
            return scanArray(out);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return scanNumberValue(out);
        case 't':
            if (literal("true")) {
                out = Value(true);
                return true;
            }
            break;
        case 'f':
            if (literal("false")) {
                out = Value(false);
                return true;
            }
            break;
        case 'n':
            if (literal("null")) {
                out = Value();
                return true;
            }
            break;
        default:
            break;
        }
    }
    present = false;
    return true;
}

bool JSONScanner::failContainer(const uint8_t* start, Failure failure)
{
    current_ = start;
    --depth_;
    if (failure_ != Failure::DictionaryTooDeep && failure_ != Failure::ArrayTooDeep)
        failure_ = failure;
    return false;
}

bool JSONScanner::scanDictionary(Value& out)
{
    const uint8_t* start = current_;
    if (current_ >= end_ || *current_ != '{') {
        failure_ = Failure::DictionaryStart;
        return false;
    }
    if (depth_ >= maximumNestingDepth) {
        failure_ = Failure::DictionaryTooDeep;
        return false;
    }
    ++depth_;
    ++current_;
    const size_t base = entries_.size();
    auto fail = [&](Failure failure) {
        entries_.resize(base);
        return failContainer(start, failure);
    };
    for (;;) {
        skipWhitespaceInline();
        if (current_ < end_ && *current_ == '}')
            break;
        Value key;
        if (!scanStringValue(key))
            return fail(Failure::DictionaryKey);
        skipWhitespaceInline();
        if (current_ >= end_ || *current_ != ':')
            return fail(Failure::DictionaryColon);
        ++current_;
        Value value;
        bool present;
        if (!scanValue(value, present))
            return fail(Failure::DictionaryValue);
        if (present) {
            entries_.push_back({std::move(key), std::move(value)});
        } else {
            // An absent value removes the key, as storing nothing would.
            std::string_view name = key.asString();
            for (size_t i = base; i < entries_.size(); ++i) {
                if (entries_[i].key.asString() == name) {
                    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
        skipWhitespaceInline();
        if (current_ < end_ && *current_ == ',') {
            ++current_;
            skipWhitespaceInline();
            if (current_ < end_ && *current_ == '}')
                break;
            continue;
        }
        if (current_ < end_ && *current_ == '}')
            break;
        return fail(Failure::DictionaryComma);
    }
    ++current_;
    out = Value::dictionaryByMoving(entries_.data() + base, entries_.size() - base);
    entries_.resize(base);
    --depth_;
    return true;
}

bool JSONScanner::scanArray(Value& out)
{
    const uint8_t* start = current_;
    if (current_ >= end_ || *current_ != '[') {
        failure_ = Failure::ArrayStart;
        return false;
    }
    if (depth_ >= maximumNestingDepth) {
        failure_ = Failure::ArrayTooDeep;
        return false;
    }
    ++depth_;
    ++current_;
    const size_t base = values_.size();
    auto fail = [&](Failure failure) {
        values_.resize(base);
        return failContainer(start, failure);
    };
    skipWhitespaceInline();
    while (current_ >= end_ || *current_ != ']') {
        Value value;
        bool present;
        // An array cannot hold an absent value: a stray byte where an element
        // belongs fails the array rather than being skipped silently.
        if (!scanValue(value, present) || !present)
            return fail(Failure::ArrayValue);
        values_.push_back(std::move(value));
        skipWhitespaceInline();
        if (current_ < end_ && *current_ == ',') {
            ++current_;
            skipWhitespaceInline();
            continue;
        }
        if (current_ < end_ && *current_ == ']')
            break;
        return fail(Failure::ArrayComma);
    }
    ++current_;
    out = Value::arrayByMoving(values_.data() + base, values_.size() - base);
    values_.resize(base);
    --depth_;
    return true;
}

bool JSONScanner::scanStringValue(Value& out)
{
    const uint8_t* start = current_;
    auto fail = [&](Failure failure) {
        current_ = start;
        failure_ = failure;
        return false;
    };
    skipWhitespaceInline();
    if (current_ >= end_ || *current_ != '"')
        return fail(Failure::StringStart);
    const uint8_t* run = current_ + 1;
    const uint8_t* p = run;
    bool copying = false;
    for (;;) {
        p = findStringSpecial(p, end_);
        if (p >= end_)
            return fail(Failure::StringUnterminated);
        uint8_t c = *p;
        if (c == '"')
            break;
        if (c >= 0x80) {
            size_t n = DataEncoding::multiByteSequenceLength(p, end_);
            if (!n)
                return fail(Failure::StringNotUTF8);
            p += n;
            continue;
        }
        if (!copying) {
            scratch_.clear();
            copying = true;
        }
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (++p >= end_)
            return fail(Failure::StringUnterminated);
        switch (*p++) {
        case '"': scratch_ += '"'; break;
        case '/': scratch_ += '/'; break;
        case '\\': scratch_ += '\\'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
            uint16_t unit = 0;
            for (int i = 0; i < 4; ++i, ++p) {
                if (p >= end_)
                    return fail(Failure::StringUnterminated);
                int digit = hexDigitValue(*p);
                if (digit < 0)
                    return fail(Failure::StringUnicode);
                unit = static_cast<uint16_t>((unit << 4) | digit);
            }
            DataEncoding::appendCodeUnit(scratch_, unit);
            break;
        }
        default:
            return fail(Failure::StringEscape);
        }
        run = p;
    }
    if (copying) {
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        out = Value(std::string_view(scratch_));
    } else {
        out = Value(std::string_view(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run)));
    }
    current_ = p + 1;
    return true;
}

bool JSONScanner::scanNumberValue(Value& out)
{
    const DataCharacterSet& characters = doubleCharacters();
    const uint8_t* p = current_;
    while (p < end_) {
        uint8_t c = *p;
        // A sign right after the exponent letter belongs to the number.
        if (characters.contains(c) || (c == '+' && p > current_ && (p[-1] | 0x20) == 'e'))
            ++p;
        else
            break;
    }
    if (p == current_) {
        failure_ = Failure::Number;
        return false;
    }
    out = Value(doubleFromLeadingPart(current_, p));
    current_ = p;
    return true;
}
