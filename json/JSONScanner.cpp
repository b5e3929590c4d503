/*
 * Parses JSON text into values with a recursive-descent reader built on the byte cursor of
 * DataScanner. A buffer whose first bytes show UTF-16 or UTF-32 is converted to UTF-8 into
 * converted_ when it is loaded, and the cursor walks that copy. Each push method reads one item
 * and appends its value to the values_ stack; an array or dictionary gathers the values its
 * elements left above its base index and replaces them with the one container. On failure a push
 * method records the cause in failure_ and leaves the cursor where it began, and report() turns
 * failure_ into an Error. Every public scan resets failure_, depth_ and values_ through runScan()
 * and empties values_ when it ends.
 */
#include "json/JSONScanner.h"

#include "json/DataEncoding.h"

#include <cfloat>
#include <cstring>
#include <iterator>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        // movemask of the chunk itself collects the top bit of each byte, marking bytes of 0x80
        // and above; the lowest set bit is the first special byte.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) | static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (mask)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    // Covers the tail of fewer than 16 bytes, or the whole range without SSE2, stopping on the
    // same three kinds of byte.
    while (p < end && *p != '"' && *p != '\\' && *p < 0x80)
        ++p;
    return p;
}

inline int hexDigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f'; digits are handled before, and other bytes
    // still fall outside the range, so 'G' gives -1.
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Seventeen to nineteen significant digits do not fit a double exactly, but
// they do fit the 64-bit significand of the x87 extended type, where powers
// of ten up to 10^27 are exact too. One extended operation rounds once; the
// second rounding, to double, is exact unless the extended result lies on
// the midpoint between two doubles, which is left to the general path.
bool extendedPrecisionQuotient(uint64_t mantissa, size_t digitCount, int exponent, bool negative, double& value)
{
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
    static constexpr long double powers[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L,
                                             1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                             1e21L, 1e22L};
    // Nineteen digits stay below 2^64 and so convert exactly; zero and exponents beyond the table
    // go to the general path.
    if (digitCount > 19 || exponent < -22 || exponent > 22 || mantissa == 0)
        return false;
    long double result = static_cast<long double>(mantissa);
    result = exponent < 0 ? result / powers[-exponent] : result * powers[exponent];
    uint64_t significand;
    std::memcpy(&significand, &result, sizeof significand);
    // The low 11 bits are those dropped when rounding to double's 53; values 0x3FF to 0x401 lie at
    // or next to the halfway point 0x400, where the second rounding could differ from one correct
    // rounding.
    if (((significand & 0x7FF) - 0x3FF) <= 2)
        return false;
    value = static_cast<double>(negative ? -result : result);
    return true;
#else
    (void)mantissa, (void)digitCount, (void)exponent, (void)negative, (void)value;
    return false;
#endif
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

void JSONScanner::loadBuffer(std::span<const uint8_t> data)
{
    // converted_ must stay alive while the cursor points into it; the caller's buffer is still
    // passed as the source so the identity check in setData() compares what the caller gave.
    DataEncoding::Kind encoding = DataEncoding::detect(data);
    if (encoding == DataEncoding::Kind::UTF8) {
        converted_.clear();
        assignBuffer(data, data);
        return;
    }
    // If the conversion fails converted_ is left empty and the scanner sees an empty buffer.
    DataEncoding::convertToUTF8(data, encoding, converted_);
    assignBuffer(data, converted_);
}

Error JSONScanner::errorFor(Failure failure)
{
    struct Entry {
        int code;
        const char* message;
    };
    // Indexed by the numeric value of Failure, so the rows must follow its order; row 0 stands for
    // no failure.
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
    // error is written only on failure; on success it is left as it was.
    if (!succeeded && error)
        *error = errorFor(failure_);
    return succeeded;
}

bool JSONScanner::scanJSONObject(std::optional<Value>* out, Error* error)
{
    const uint8_t* start = current_;
    bool present = false;
    // present turns false when no recognisable value starts at the cursor, which still counts as
    // success.
    bool succeeded = runScan([&] { return pushValue(present); });
    if (!succeeded)
        current_ = start;  // also undo the white space skipped before the value
    if (succeeded && out)
        *out = present ? std::optional<Value>(takeResult()) : std::nullopt;
    values_.clear();
    return report(succeeded, error);
}

bool JSONScanner::scanJSONDictionary(Value* out, Error* error)
{
    // pushDictionary() does not skip leading white space, so the text must have '{' right at the
    // cursor.
    return finishScan(runScan([&] { return pushDictionary(); }), out, error);
}

bool JSONScanner::scanJSONArray(Value* out, Error* error)
{
    return finishScan(runScan([&] { return pushArray(); }), out, error);
}

bool JSONScanner::scanJSONStringConstant(Value* out, Error* error)
{
    return finishScan(runScan([&] { return pushString(); }), out, error);
}

bool JSONScanner::scanJSONNumberConstant(Value* out, Error* error)
{
    return finishScan(runScan([&] { return pushNumber(); }), out, error);
}

template<typename Scan>
bool JSONScanner::runScan(Scan scan)
{
    // Clears state left by an earlier scan on the same scanner so failures and depth start fresh.
    failure_ = Failure::None;
    depth_ = 0;
    values_.clear();
    return scan();
}

Value JSONScanner::takeResult()
{
    // The top of the stack is the finished value; a successful push leaves exactly one value above
    // where it started.
    Value result = std::move(values_.back());
    values_.pop_back();
    return result;
}

bool JSONScanner::finishScan(bool succeeded, Value* out, Error* error)
{
    if (succeeded && out)
        *out = takeResult();
    values_.clear();
    return report(succeeded, error);
}

bool JSONScanner::scanNotQuoteCharactersIntoString(std::string* out)
{
    const uint8_t* p = current_;
    // Stops only at a quote or backslash; bytes above 0x7F stay in the run and are checked as
    // UTF-8 only when text is asked for.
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

bool JSONScanner::pushValue(bool& present)
{
    skipWhitespaceInline();
    present = true;
    if (current_ < end_) {
        auto literal = [&](std::string_view text) {
            // A literal must match in full; a partial match such as "tru" leaves the cursor in
            // place and falls through to no value.
            if (static_cast<size_t>(end_ - current_) < text.size()
                || std::string_view(reinterpret_cast<const char*>(current_), text.size()) != text)
                return false;
            current_ += text.size();
            return true;
        };
        switch (*current_) {
        case '"':
        case '\'':
            return pushString();
        case '{':
            return pushDictionary();
        case '[':
            return pushArray();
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
            return pushNumberOutOfLine();
        case 't':
            if (literal("true")) {
                values_.emplace_back(true);
                return true;
            }
            break;
        case 'f':
            if (literal("false")) {
                values_.emplace_back(false);
                return true;
            }
            break;
        case 'n':
            if (literal("null")) {
                values_.emplace_back();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Nothing recognised: success with present false, the cursor left after any skipped white
    // space.
    present = false;
    return true;
}

// The containers dispatch on the common kinds themselves and read numbers
// in place: a call through pushValue() costs as much as a short number.
[[gnu::always_inline]] inline bool JSONScanner::pushElement(bool& present)
{
    present = true;
    if (current_ < end_) {
        uint8_t c = *current_;
        // Assumes the caller skipped white space; literals and anything else go through
        // pushValue().
        if (c == '"')
            return pushString();
        // c - '0' wraps below '0', so one unsigned compare tests for a digit.
        if (c == '-' || static_cast<unsigned>(c - '0') < 10)
            return pushNumber();
        if (c == '[')
            return pushArray();
        if (c == '{')
            return pushDictionary();
    }
    return pushValue(present);
}

// Out of line so pushValue() calls one copy instead of expanding the always-inline number reader
// inside itself.
[[gnu::noinline]] bool JSONScanner::pushNumberOutOfLine() { return pushNumber(); }

bool JSONScanner::openContainer(uint8_t opening, Failure missing, Failure tooDeep)
{
    if (current_ >= end_ || *current_ != opening) {
        failure_ = missing;
        return false;
    }
    // depth_ counts the containers open now; with the limit 512 the 513th nested '[' or '{' fails.
    if (depth_ >= maximumNestingDepth) {
        failure_ = tooDeep;
        return false;
    }
    ++depth_;
    ++current_;
    return true;
}

bool JSONScanner::failContainer(const uint8_t* start, Failure failure)
{
    current_ = start;
    --depth_;
    // A too-deep failure from an inner container is kept as each enclosing one unwinds, so the
    // nesting error is the one reported.
    if (failure_ != Failure::DictionaryTooDeep && failure_ != Failure::ArrayTooDeep)
        failure_ = failure;
    return false;
}

bool JSONScanner::pushDictionary()
{
    const uint8_t* start = current_;
    if (!openContainer('{', Failure::DictionaryStart, Failure::DictionaryTooDeep))
        return false;
    // Keys and values alternate on the stack above base.
    const size_t base = values_.size();
    // Pops everything this dictionary pushed and rewinds to its '{'.
    auto fail = [&](Failure failure) {
        values_.resize(base);
        return failContainer(start, failure);
    };
    bool anyAbsent = false;
    for (;;) {
        skipWhitespaceInline();
        // Only an empty object ends here; after a comma the '}' test further down is used.
        if (current_ < end_ && *current_ == '}')
            break;
        // Keys are only strings; pushString() skips white space itself and restores the cursor on
        // failure.
        if (!pushString())
            return fail(Failure::DictionaryKey);
        skipWhitespaceInline();
        if (current_ >= end_ || *current_ != ':')
            return fail(Failure::DictionaryColon);
        ++current_;
        skipWhitespaceInline();
        bool present;
        // A missing value, as in {"a": }, still succeeds here with present false.
        if (!pushElement(present))
            return fail(Failure::DictionaryValue);
        if (!present) {
            // Marked now and resolved once the object is complete, so that
            // many absent values cost no more than many pairs.
            values_.push_back(absentMarker());
            anyAbsent = true;
        }
        skipWhitespaceInline();
        if (current_ < end_ && *current_ == ',') {
            ++current_;
            skipWhitespaceInline();
            // A comma followed by '}' closes the object, so a trailing comma is accepted.
            if (current_ < end_ && *current_ == '}')
                break;
            continue;
        }
        if (current_ < end_ && *current_ == '}')
            break;
        return fail(Failure::DictionaryComma);
    }
    ++current_;
    if (anyAbsent)
        removeAbsentPairs(base);
    // The stack above base holds key, value, key, value, so the pair count is half its size.
    Value dictionary = Value::dictionaryByMovingPairs(values_.data() + base, (values_.size() - base) / 2);
    values_.resize(base);
    values_.push_back(std::move(dictionary));
    --depth_;
    return true;
}

Value JSONScanner::absentMarker()
{
    // The reader never makes a bytes value, so one cannot be mistaken for a
    // value that was read.
    return Value::bytes(std::string_view());
}

void JSONScanner::removeAbsentPairs(size_t base)
{
    // Replays the pairs as stores into a dictionary: a present value replaces
    // an earlier one in place, an absent value removes the key whatever came
    // before, and a later store of that key starts a new entry at the end.
    const size_t pairCount = (values_.size() - base) / 2;
    // Keys sit at even offsets from base and values at odd ones.
    auto keyAt = [&](size_t pair) { return values_[base + 2 * pair].asString(); };
    std::unordered_map<std::string_view, size_t> entryOfKey;
    entryOfKey.reserve(pairCount);
    struct Entry {
        size_t keyPair;
        size_t valuePair;
        bool removed;
    };
    std::vector<Entry> entries;
    entries.reserve(pairCount);
    // Example: a:1, b:absent, a:absent, a:2 gives a entry 0, b has no entry to remove, the absent
    // a removes entry 0, and a:2 opens a new entry at the end, so only a:2 is kept; a:1, b:2, a:3
    // keeps the order a, b with a taking 3.
    for (size_t pair = 0; pair < pairCount; ++pair) {
        bool absent = values_[base + 2 * pair + 1].isBytes();
        auto found = entryOfKey.find(keyAt(pair));
        if (absent) {
            if (found != entryOfKey.end()) {
                entries[found->second].removed = true;
                entryOfKey.erase(found);
            }
        } else if (found != entryOfKey.end()) {
            // A repeated present key keeps its first position and takes the latest value.
            entries[found->second].valuePair = pair;
        } else {
            entryOfKey.emplace(keyAt(pair), entries.size());
            entries.push_back({pair, pair, false});
        }
    }
    // The map's string_view keys are dropped before the key values are moved out of values_.
    entryOfKey.clear();
    std::vector<Value> kept;
    kept.reserve(2 * entries.size());
    for (const Entry& entry : entries) {
        if (entry.removed)
            continue;
        // Each kept entry pairs its first key with the value of its last store.
        kept.push_back(std::move(values_[base + 2 * entry.keyPair]));
        kept.push_back(std::move(values_[base + 2 * entry.valuePair + 1]));
    }
    values_.resize(base);
    // The pairs go back above base with no absent markers and no repeated keys.
    std::move(kept.begin(), kept.end(), std::back_inserter(values_));
}

bool JSONScanner::pushArray()
{
    const uint8_t* start = current_;
    if (!openContainer('[', Failure::ArrayStart, Failure::ArrayTooDeep))
        return false;
    const size_t base = values_.size();
    auto fail = [&](Failure failure) {
        values_.resize(base);
        return failContainer(start, failure);
    };
    skipWhitespaceInline();
    // Entered at the end of the buffer too, so the element read there finds nothing and the array
    // fails instead of reading past end_.
    while (current_ >= end_ || *current_ != ']') {
        bool present;
        // An array cannot hold an absent value: a stray byte where an element
        // belongs fails the array rather than being skipped silently.
        if (!pushElement(present) || !present)
            return fail(Failure::ArrayValue);
        skipWhitespaceInline();
        if (current_ < end_ && *current_ == ',') {
            ++current_;
            skipWhitespaceInline();
            // After a comma the loop test sees ']' first, so [1,] is accepted as [1].
            continue;
        }
        if (current_ < end_ && *current_ == ']')
            break;
        return fail(Failure::ArrayComma);
    }
    ++current_;
    // Every value above base is one element, in order.
    Value array = Value::arrayByMoving(values_.data() + base, values_.size() - base);
    values_.resize(base);
    values_.push_back(std::move(array));
    --depth_;
    return true;
}

bool JSONScanner::pushString()
{
    const uint8_t* start = current_;
    auto fail = [&](Failure failure) {
        current_ = start;
        failure_ = failure;
        return false;
    };
    // start was taken before this skip, so a failure rewinds over the white space as well.
    skipWhitespaceInline();
    if (current_ >= end_ || *current_ != '"')
        return fail(Failure::StringStart);
    const uint8_t* run = current_ + 1;
    const uint8_t* p = run;
    // copying stays false for a string without escapes, whose value comes straight from the
    // buffer; the first escape switches to building it in scratch_.
    bool copying = false;
    for (;;) {
        p = findStringSpecial(p, end_);
        // Reaching end_ without a closing quote fails, including when the text ends inside plain
        // or non-ASCII bytes.
        if (p >= end_)
            return fail(Failure::StringUnterminated);
        uint8_t c = *p;
        if (c == '"')
            break;
        if (c >= 0x80) {
            // A run of non-ASCII text: the common two- and three-byte forms
            // are checked inline, the rest by the full rules.
            do {
                uint8_t lead = *p;
                // Leads E1 to EF other than ED, with two continuation bytes, are always
                // well-formed three-byte forms; E0 (overlong) and ED (surrogates) need the full
                // check.
                if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end_ - p >= 3 && (p[1] & 0xC0) == 0x80
                    && (p[2] & 0xC0) == 0x80) {
                    p += 3;
                } else if (lead >= 0xC2 && lead <= 0xDF && end_ - p >= 2 && (p[1] & 0xC0) == 0x80) {
                    p += 2;
                } else {
                    size_t n = DataEncoding::multiByteSequenceLength(p, end_);
                    if (!n)
                        return fail(Failure::StringNotUTF8);
                    p += n;
                }
            } while (p < end_ && *p >= 0x80);
            // run is unchanged, so the checked bytes stay part of the plain run copied later.
            continue;
        }
        if (!copying) {
            scratch_.clear();
            copying = true;
        }
        // Copies the plain text before the backslash, then decodes the escape after it.
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        // A backslash as the last byte leaves the string unterminated.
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
        // Plain text resumes after the escape.
        run = p;
    }
    if (copying) {
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        // scratch_ is shared by every string, so the value is made from it before the next escaped
        // string clears it.
        values_.emplace_back(std::string_view(scratch_));
    } else {
        values_.emplace_back(std::string_view(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run)));
    }
    // Past the closing quote.
    current_ = p + 1;
    return true;
}

[[gnu::always_inline]] inline bool JSONScanner::pushNumber()
{
    // The one-pass reader assumes the default number characters; with other sets, or when it
    // declines, the run below decides.
    if (hasDefaultDoubleCharacters() && pushPlainNumber())
        return true;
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
    // No number character at the cursor: a number failure, nothing consumed.
    if (p == current_) {
        failure_ = Failure::Number;
        return false;
    }
    // The whole run is consumed even when only its leading part converts, so 1.2.3 gives 1.2.
    values_.emplace_back(doubleFromLeadingPart(current_, p));
    current_ = p;
    return true;
}

[[gnu::always_inline]] inline bool JSONScanner::pushPlainNumber()
{
    // One pass over a number of the usual shape, -12.5e+3; anything else
    // (1.2.3, --1, 1e) takes the general run above.
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    auto isDigit = [](uint8_t c) { return static_cast<unsigned>(c - '0') < 10; };
    const uint8_t* p = current_;
    const uint8_t* end = end_;
    bool negative = p < end && *p == '-';
    // Moves past the sign only when there is one.
    p += negative;
    const uint8_t* digits = p;
    uint64_t mantissa = 0;
    // Up to eight digits per step: the leading digits of an eight-byte chunk
    // are counted and converted together, so a typical number takes one or
    // two steps and no per-digit branches. Past nineteen digits the mantissa
    // wraps, but then it is not used.
    auto accumulateDigits = [&] {
        static constexpr uint64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        while (end - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            // 0x33 in each byte that is a digit; a byte past the first
            // non-digit may be disturbed by a carry, but is not used.
            uint64_t marks = (chunk & 0xF0F0F0F0F0F0F0F0) | (((chunk + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4);
            uint64_t others = marks ^ 0x3333333333333333;
            // On a little-endian load the first byte is the lowest, so the trailing zero bits of
            // others divided by 8 count the leading digits; "12," gives count 2.
            unsigned count = others ? static_cast<unsigned>(__builtin_ctzll(others)) / 8 : 8;
            if (!count)
                return;
            // Digit values in the top bytes, zeros (leading zeros) below.
            uint64_t value = (chunk - 0x3030303030303030) << (8 * (8 - count));
            // Combines adjacent bytes as tens and units, then pairs into four digits, then halves
            // into eight, with the first byte most significant; the zero bytes below add nothing,
            // so "12" gives 12.
            value = ((value & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
            value = ((value & 0x00FF00FF00FF00FF) * 6553601) >> 16;
            value = ((value & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
            // Shifts the earlier digits left by count places before adding: 1234 then 56 gives
            // 1234 * 100 + 56.
            mantissa = mantissa * scales[count] + value;
            p += count;
            if (count < 8)
                return;
        }
        // Fewer than eight bytes left: one digit at a time.
        while (p < end && isDigit(*p))
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    };
    accumulateDigits();
    // At least one integer digit is required; "-" or ".5" go to the general run.
    if (p == digits)
        return false;
    int exponent = 0;
    // Leading zeros count too: "0.001" has digitCount 4, mantissa 1 and exponent -3.
    size_t digitCount = static_cast<size_t>(p - digits);
    if (p < end && *p == '.') {
        const uint8_t* fraction = ++p;
        accumulateDigits();
        // A '.' must be followed by a digit, so "1." falls back.
        if (p == fraction)
            return false;
        // Each fraction digit moves the decimal point one place: 12.5 is 125 with exponent -1.
        exponent = -static_cast<int>(p - fraction);
        digitCount += static_cast<size_t>(p - fraction);
    }
    if (p < end && (*p | 0x20) == 'e') {
        ++p;
        bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const uint8_t* exponentDigits = p;
        int written = 0;
        while (p < end && isDigit(*p)) {
            // The exponent stops growing at 100000 so the int cannot overflow; such a value is far
            // outside the exact range and goes to the general path.
            if (written < 100000)
                written = written * 10 + (*p - '0');
            ++p;
        }
        if (p == exponentDigits)
            return false;
        exponent += negativeExponent ? -written : written;
    }
    // A following number character means a shape this reader does not take, such as the second '.'
    // of 1.2.3, so the whole run is left to the general path.
    if (p < end && (doubleCharacters().contains(*p) || *p == '+'))
        return false;
    double value;
    // Example -12.5e+3: mantissa 125, exponent -1 + 3 = 2, so 125 * 1e2 = 12500, then negated;
    // mantissas up to 2^53 and powers up to 1e22 are exact doubles.
    if (digitCount <= 19 && mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact, so one rounding gives the nearest double.
        value = static_cast<double>(mantissa);
        value = exponent < 0 ? value / powersOfTen[-exponent] : value * powersOfTen[exponent];
        if (negative)
            value = -value;
    } else if (!extendedPrecisionQuotient(mantissa, digitCount, exponent, negative, value)) {
        // The general conversion of exactly the bytes read, from current_ to p.
        value = doubleFromLeadingPart(current_, p);
    }
    values_.emplace_back(value);
    // The cursor moves only here; every false return above leaves it untouched.
    current_ = p;
    return true;
}
