/*
 * Drives JSONScanner's scan methods over tables of inputs and checks the value, the error's
 * domain, code and message, and the location where the scanner stops. scan() runs one chosen
 * method on a fresh scanner and gathers its success flag, value, error and final position into an
 * Outcome; check() compares that Outcome with a Case. After a failure the location must be back
 * where the failed call began, and the outermost failing container is the one that reports.
 * Further tests cover nesting limits, UTF-16 and UTF-32 input, the order of keys after removals,
 * and exact agreement of number parsing with strtod.
 */
#include "json/JSONScanner.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace std::string_literals;
using platform::Error;
using platform::Value;

namespace {

// Borrows text's bytes; the caller's string outlives the scanner built inside scan().
std::span<const uint8_t> bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Selects the scan method that scan() calls. Object is the general entry point, which may succeed
// with an absent value.
enum class Scan { Object, Dictionary, Array, String, Number };

// Result of one scan: value is set only on success, and for Object it can stay std::nullopt even
// then.
struct Outcome {
    bool succeeded = false;
    std::optional<Value> value;
    Error error;
    size_t location = 0;
};

Outcome scan(const std::string& input, Scan kind)
{
    // A fresh scanner per call, so every scan starts at location 0.
    JSONScanner scanner(bytes(input));
    Outcome outcome;
    Value value;
    switch (kind) {
    case Scan::Object:
        outcome.succeeded = scanner.scanJSONObject(&outcome.value, &outcome.error);
        break;
    case Scan::Dictionary:
        outcome.succeeded = scanner.scanJSONDictionary(&value, &outcome.error);
        break;
    case Scan::Array:
        outcome.succeeded = scanner.scanJSONArray(&value, &outcome.error);
        break;
    case Scan::String:
        outcome.succeeded = scanner.scanJSONStringConstant(&value, &outcome.error);
        break;
    case Scan::Number:
        outcome.succeeded = scanner.scanJSONNumberConstant(&value, &outcome.error);
        break;
    }
    // Object writes outcome.value directly. The typed methods fill a plain Value, which is copied
    // only on success, so a failure leaves std::nullopt.
    if (kind != Scan::Object && outcome.succeeded)
        outcome.value = value;
    // Read after the call, so it shows the restored position on failure and the end of what was
    // consumed on success.
    outcome.location = scanner.scanLocation();
    return outcome;
}

// A successful scan: the value (std::nullopt for an absent one) and where the
// scan stopped. A failed one: its code, and the position it was restored to.
struct Case {
    std::string input;
    Scan scan;
    std::optional<Value> value;
    int code;
    size_t location;
};

Value dict(std::initializer_list<std::pair<std::string_view, Value>> entries) { return Value::dictionary(entries); }

void check(const Case& c)
{
    SCOPED_TRACE("input: " + c.input);
    Outcome outcome = scan(c.input, c.scan);
    // A non-zero code means a failure is expected: the domain, code and location are checked, but
    // the value is not.
    if (c.code) {
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.error.domain(), JSONScanner::errorDomain);
        EXPECT_EQ(outcome.error.code(), c.code) << outcome.error.description();
    } else {
        EXPECT_TRUE(outcome.succeeded) << outcome.error.description();
        EXPECT_EQ(outcome.value, c.value);
    }
    EXPECT_EQ(outcome.location, c.location);
}

TEST(JSONScannerTest, Values)
{
    // Locations count leading whitespace but not trailing text, so " \n\t{\"a\":1} tail" stops at
    // 10 and "truex" at 4. Trailing commas are accepted, a repeated key keeps its last value, and
    // comments or a leading byte-order mark are not recognised as values.
    const Case cases[] = {
        {"{}", Scan::Object, dict({}), 0, 2},
        {"{ }", Scan::Object, dict({}), 0, 3},
        {" \n\t{\"a\":1} tail", Scan::Object, dict({{"a", 1.0}}), 0, 10},
        {"{\"a\":1,}", Scan::Object, dict({{"a", 1.0}}), 0, 8},
        {"[1,2.5,]", Scan::Object, Value::array({1.0, 2.5}), 0, 8},
        {"[ ]", Scan::Object, Value::array({}), 0, 3},
        {"{\"a\":1,\"a\":2}", Scan::Object, dict({{"a", 2.0}}), 0, 13},
        {"{\"a\":null}", Scan::Object, dict({{"a", Value()}}), 0, 10},
        // A missing value before '}' or ',' drops the pair, and removes an
        // earlier value of the same key.
        {"{\"a\":}", Scan::Object, dict({}), 0, 6},
        {"{\"a\": ,\"b\":true}", Scan::Object, dict({{"b", true}}), 0, 16},
        {"{\"a\":1,\"a\":}", Scan::Object, dict({}), 0, 12},
        {"{\"a\":1,\"a\":2,\"a\":}", Scan::Object, dict({}), 0, 18},
        {"{\"a\":,\"a\":1}", Scan::Object, dict({{"a", 1.0}}), 0, 12},
        {"{\"k\":[false,{\"n\":[]}]}", Scan::Object,
         dict({{"k", Value::array({false, dict({{"n", Value::array({})}})})}}), 0, 22},
        {"truex", Scan::Object, Value(true), 0, 4},
        {"null", Scan::Object, Value(), 0, 4},
        // No recognisable value: absent, nothing consumed.
        {"tru", Scan::Object, std::nullopt, 0, 0},
        {"", Scan::Object, std::nullopt, 0, 0},
        {"/* no comments */{}", Scan::Object, std::nullopt, 0, 0},
        {"\xEF\xBB\xBF{}", Scan::Object, std::nullopt, 0, 0},
        {"  \"a\"", Scan::String, Value("a"), 0, 5},
    };
    for (const auto& c : cases)
        check(c);
}

// Absent values are resolved like stores into a dictionary: a key removed
// and stored again goes to the end, and removing costs no more than storing,
// however many pairs came before.
TEST(JSONScannerTest, AbsentValuesRemoveKeysInOrder)
{
    // Traced: a=1 and b=2 give [a,b]; removing a gives [b]; c=3 gives [b,c]; a=4 goes to the end,
    // giving [b,c,a]; b=5 keeps b's place; removing c leaves [b,a].
    std::string text = "{\"a\":1,\"b\":2,\"a\":,\"c\":3,\"a\":4,\"b\":5,\"c\":}";
    Outcome outcome = scan(text, Scan::Object);
    ASSERT_TRUE(outcome.succeeded);
    std::vector<std::string> keys;
    for (const auto& entry : outcome.value->entries())
        keys.push_back(entry.key.string());
    EXPECT_EQ(keys, (std::vector<std::string> {"b", "a"}));
    EXPECT_EQ(outcome.value, dict({{"b", 5.0}, {"a", 4.0}}));

    // The hostile shape: many pairs, then an absent value for each of them.
    constexpr int kPairs = 100000;
    // 100000 pairs followed by an absent value for each, so every key is removed again and only
    // "last" survives.
    std::string many = "{";
    for (int i = 0; i < kPairs; ++i)
        many += "\"k" + std::to_string(i) + "\":1,";
    for (int i = 0; i < kPairs; ++i)
        many += "\"k" + std::to_string(i) + "\":,";
    many += "\"last\":true}";
    outcome = scan(many, Scan::Object);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.value, dict({{"last", true}}));
}

TEST(JSONScannerTest, Strings)
{
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", Scan::Object, Value("\"\\/\b\f\n\r\t"), 0, 18},
        {R"("\u00e9\u00E9")", Scan::Object, Value("\xC3\xA9\xC3\xA9"), 0, 14},
        {"\"caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80\"", Scan::Object, Value("caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80"), 0, 15},
        {"\"raw\tcontrol\x01\"", Scan::Object, Value("raw\tcontrol\x01"), 0, 14},
        {R"("\u0000")", Scan::Object, Value("\0"s), 0, 8},
        // A surrogate pair written as two escapes is one character; a lone
        // surrogate is kept in generalized UTF-8.
        {R"("\ud83d\ude00")", Scan::Object, Value("\xF0\x9F\x98\x80"), 0, 14},
        {R"("\ud83d")", Scan::Object, Value("\xED\xA0\xBD"), 0, 8},
        {R"("\ud83dx\ude00")", Scan::Object, Value("\xED\xA0\xBDx\xED\xB8\x80"), 0, 15},
        {R"("a longer run of plain text that needs no copying")", Scan::Object,
         Value("a longer run of plain text that needs no copying"), 0, 50},
        {"'abc'", Scan::Object, std::nullopt, JSONScanner::StringStartMissing, 0},
        {"  x", Scan::String, std::nullopt, JSONScanner::StringStartMissing, 0},
        {R"(  "\u12g4")", Scan::String, std::nullopt, JSONScanner::StringUnicodeInvalid, 0},
        {R"("\x")", Scan::String, std::nullopt, JSONScanner::StringEscapeUnknown, 0},
        {"\"abc", Scan::String, std::nullopt, JSONScanner::StringUnterminated, 0},
        {"\"ab\\", Scan::String, std::nullopt, JSONScanner::StringUnterminated, 0},
        {"\"\\u12", Scan::String, std::nullopt, JSONScanner::StringUnterminated, 0},
        {"\"\xC3(\"", Scan::String, std::nullopt, JSONScanner::StringNotUTF8, 0},
        {"\"\xC0\xAF\"", Scan::String, std::nullopt, JSONScanner::StringNotUTF8, 0},
        {"\"\xED\xA0\x80\"", Scan::String, std::nullopt, JSONScanner::StringNotUTF8, 0},
        {"\"\xF4\x90\x80\x80\"", Scan::String, std::nullopt, JSONScanner::StringNotUTF8, 0},
        {"\"\xE6\x97\"", Scan::String, std::nullopt, JSONScanner::StringNotUTF8, 0},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(JSONScannerTest, Numbers)
{
    // Inside an array an exponent may carry a sign, so "1e+2" is 100. A '+' not after an exponent
    // ends the number, so "1+2" stops at 1. Leading spaces are not skipped by the number scan
    // itself, so " 1" fails with NumberMissing. Twenty digits read as the nearest double.
    const Case cases[] = {
        {"[1e+2]", Scan::Object, Value::array({100.0}), 0, 6},
        {"[1E+21,-1e-2]", Scan::Object, Value::array({1e21, -0.01}), 0, 13},
        {"-12.5e1,", Scan::Number, Value(-125.0), 0, 7},
        {"1.2.3", Scan::Number, Value(1.2), 0, 5},
        {"--1", Scan::Number, Value(0.0), 0, 3},
        {"1e", Scan::Number, Value(1.0), 0, 2},
        {"007", Scan::Number, Value(7.0), 0, 3},
        {"12345678901234567890", Scan::Number, Value(12345678901234567890.0), 0, 20},
        {"1+2", Scan::Number, Value(1.0), 0, 1},
        {" 1", Scan::Number, std::nullopt, JSONScanner::NumberMissing, 0},
        {"x", Scan::Number, std::nullopt, JSONScanner::NumberMissing, 0},
    };
    for (const auto& c : cases)
        check(c);

    // Every number is a double, integral or not.
    auto outcome = scan("[1,-0,2.5]", Scan::Object);
    ASSERT_TRUE(outcome.value);
    for (const Value& number : outcome.value->elements())
        EXPECT_TRUE(number.isDouble());
    EXPECT_TRUE(std::signbit(outcome.value->at(1).asDouble()));
}

TEST(JSONScannerTest, ContainerFailures)
{
    // Every failure restores the location to 0. "{" alone reports an invalid key, while a
    // dictionary cut off after a value reports a missing comma rather than a missing brace.
    // "[1,,2]" and a leading '+' both count as invalid values, and an unterminated array reports a
    // missing comma.
    const Case cases[] = {
        {" {}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryStartMissing, 0},
        {"[]", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryStartMissing, 0},
        {"{1:2}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryKeyInvalid, 0},
        {"{", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryKeyInvalid, 0},
        {"{\"a\" 1}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryColonMissing, 0},
        {"{\"a\":\"\\x\"}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryValueInvalid, 0},
        {"{\"a\":tru}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryCommaMissing, 0},
        {"{\"a\":1 \"b\":2}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryCommaMissing, 0},
        {"{\"a\":1", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryCommaMissing, 0},
        {"{}", Scan::Array, std::nullopt, JSONScanner::ArrayStartMissing, 0},
        {"[1,,2]", Scan::Array, std::nullopt, JSONScanner::ArrayValueInvalid, 0},
        {"[tru]", Scan::Array, std::nullopt, JSONScanner::ArrayValueInvalid, 0},
        {"[1,+2]", Scan::Array, std::nullopt, JSONScanner::ArrayValueInvalid, 0},
        {"[", Scan::Array, std::nullopt, JSONScanner::ArrayValueInvalid, 0},
        {"[1 2]", Scan::Array, std::nullopt, JSONScanner::ArrayCommaMissing, 0},
        {"[1", Scan::Array, std::nullopt, JSONScanner::ArrayCommaMissing, 0},
        // The outermost failing container reports, from its own start.
        {"{\"a\":[1}", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryValueInvalid, 0},
        {"  {\"a\":[{\"b\":\"\\x\"}]}", Scan::Object, std::nullopt, JSONScanner::DictionaryValueInvalid, 0},
        {"[[1],[2,{\"c\" 3}]]", Scan::Object, std::nullopt, JSONScanner::ArrayValueInvalid, 0},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(JSONScannerTest, Messages)
{
    // Each message joins a prefix naming the method with a reason. A failure inside a nested array
    // reaches the dictionary as the generic "Failed to scan a value".
    const std::pair<std::string, const char*> cases[] = {
        {"[]", "Could not scan dictionary. Dictionary that does not start with '{' character."},
        {"{\"a\":tru}", "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
        {"{\"a\":[1}", "Could not scan dictionary. Failed to scan a value."},
    };
    for (const auto& [input, message] : cases) {
        auto outcome = scan(input, Scan::Dictionary);
        EXPECT_EQ(outcome.error.message(), message);
    }
    // Array and string messages have their own prefixes and reasons, and a failed number has no
    // reason at all.
    EXPECT_EQ(scan("{}", Scan::Array).error.message(), "Could not scan array. Array that does not start with '[' character.");
    EXPECT_EQ(scan("[1 2]", Scan::Array).error.message(), "Could not scan array. Array not terminated by a ']' character.");
    EXPECT_EQ(scan("\"ab", Scan::String).error.message(),
              "Could not scan string constant. String not terminated by a '\"' character.");
    EXPECT_EQ(scan("\"\xFF\"", Scan::String).error.message(), "Could not scan string constant. String is not valid UTF-8.");
    EXPECT_EQ(scan("x", Scan::Number).error.message(), "Could not scan number constant.");
}

TEST(JSONScannerTest, NestingIsLimited)
{
    // Builds the prefix, then levels opening tokens, then levels closing tokens, so the nesting
    // depth equals levels.
    auto nested = [](const std::string& prefix, int levels, const char* open, const char* close) {
        std::string text = prefix;
        for (int i = 0; i < levels; ++i)
            text += open;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    // Exactly maximumNestingDepth arrays succeed and consume all 2 × depth bytes.
    auto deepest = scan(nested("", JSONScanner::maximumNestingDepth, "[", "]"), Scan::Object);
    EXPECT_TRUE(deepest.succeeded);
    EXPECT_EQ(deepest.location, 2u * JSONScanner::maximumNestingDepth);

    // The nesting failure is the reason and reaches the caller unchanged.
    auto tooDeep = scan(nested("", JSONScanner::maximumNestingDepth + 1, "[", "]"), Scan::Object);
    // One level more fails with NestingTooDeep and the location back at 0.
    EXPECT_EQ(tooDeep.error.code(), JSONScanner::NestingTooDeep);
    EXPECT_EQ(tooDeep.error.message(), "Could not scan array. Array nested deeper than 512 levels.");
    EXPECT_EQ(tooDeep.location, 0u);

    // Dictionaries inside an array: the innermost dictionary past the limit reports, and its code
    // and message pass through the enclosing array and dictionaries instead of becoming
    // ArrayValueInvalid.
    auto dictionaries = scan("[" + nested("", 600, "{\"k\":", "}") + "]", Scan::Array);
    EXPECT_EQ(dictionaries.error.code(), JSONScanner::NestingTooDeep);
    EXPECT_EQ(dictionaries.error.message(), "Could not scan dictionary. Dictionary nested deeper than 512 levels.");
    EXPECT_EQ(dictionaries.location, 0u);

    // Far deeper than any stack would take: still a plain failure.
    auto hostile = scan(std::string(1000000, '['), Scan::Object);
    EXPECT_EQ(hostile.error.code(), JSONScanner::NestingTooDeep);
}

// Writes each code point of text as units of unitSize bytes in the chosen byte order. With 2-byte
// units a code point at or above 0x10000 becomes a surrogate pair; for example, 0x1F600 minus
// 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and then 0xDC00+0x200 = 0xDE00.
std::string encode(const std::u32string& text, int unitSize, bool bigEndian)
{
    std::string out;
    auto put = [&](uint32_t unit) {
        for (int i = 0; i < unitSize; ++i) {
            // Big-endian puts the highest byte first, so the 2-byte unit 0x007B is written as 0x00
            // then 0x7B; little-endian reverses that.
            int shift = bigEndian ? 8 * (unitSize - 1 - i) : 8 * i;
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    for (char32_t c : text) {
        if (unitSize == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

TEST(JSONScannerTest, Encodings)
{
    // Every encoding must give the UTF-8 result and stop at utf8.size(), so locations are reported
    // in converted UTF-8 bytes.
    const std::u32string text = U"{\"a\":[\"\u00e9\U0001F600\",1]}";
    const Value expected = dict({{"a", Value::array({"\xC3\xA9\xF0\x9F\x98\x80", 1.0})}});
    const std::string utf8 = "{\"a\":[\"\xC3\xA9\xF0\x9F\x98\x80\",1]}";
    const Case cases[] = {
        {utf8, Scan::Dictionary, expected, 0, utf8.size()},
        {encode(text, 2, false), Scan::Dictionary, expected, 0, utf8.size()},
        {encode(text, 2, true), Scan::Dictionary, expected, 0, utf8.size()},
        {encode(text, 4, false), Scan::Dictionary, expected, 0, utf8.size()},
        {encode(text, 4, true), Scan::Dictionary, expected, 0, utf8.size()},
        // Text that does not decode scans as an empty buffer.
        {encode(U"{}", 2, false) + "x", Scan::Dictionary, std::nullopt, JSONScanner::DictionaryStartMissing, 0},
        {encode(U"{\"", 2, false) + "\x00\xD8"s + encode(U"\"}", 2, false), Scan::Object, std::nullopt, 0, 0},
        {encode(U"{}", 4, true) + "\x00\x11\x00\x00"s, Scan::Object, std::nullopt, 0, 0},
    };
    for (const auto& c : cases)
        check(c);

    // A new short buffer is detected and converted like any other, although
    // it is held inline where the previous one was.
    JSONScanner scanner(Value::bytes(std::string_view("[1]   ")));
    scanner.setScanLocation(3);
    scanner.setData(Value::bytes(encode(U"[2]", 2, false)));
    std::optional<Value> value;
    ASSERT_TRUE(scanner.scanJSONObject(&value));
    EXPECT_EQ(value, Value::array({2.0}));
}

TEST(JSONScannerTest, NotQuoteCharacters)
{
    // The run stops at the backslash as well as at a quote. A second call at the backslash finds
    // nothing and fails, leaving the location at 4.
    std::string input = "ab\xC3\xA9\\c\"";
    JSONScanner scanner(bytes(input));
    std::string run;
    EXPECT_TRUE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(run, "ab\xC3\xA9");
    EXPECT_FALSE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(scanner.scanLocation(), 4u);
}

}  // namespace

namespace {

// Numbers of the usual shape take fast paths; every one must still read
// exactly as the C library reads it.
TEST(JSONScannerTest, NumbersReadExactly)
{
    // A fixed seed makes the random texts the same on every run.
    std::mt19937_64 random(20090609);
    // Fixed texts at the limits of double precision, at rounding halfway points, and with more
    // digits than a double holds.
    std::vector<std::string> texts = {
        "0", "-0", "9007199254740993", "9007199254740992.5", "0.1", "0.30000000000000004",
        "2.2250738585072011e-308", "4.9e-324", "1.7976931348623157e308", "123456789012345678901234567890",
        "0.000000000000000000000000000001", "12345678.12345678", "-65.613616999999977", "1e22", "1e23",
        "89255.0e-22", "7.038531e-26", "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124", "12345678901234567e-5",
    };
    char buffer[64];
    for (int i = 0; i < 20000; ++i) {
        double value;
        // Random bit patterns cover the whole double range; infinities and NaNs are skipped
        // because they have no JSON text.
        uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        // The five formats rotate with i, giving 15 to 19 significant digits or a 13-digit
        // exponent form.
        const char* formats[] = {"%.17g", "%.16g", "%.15g", "%.12e", "%.19g"};
        std::snprintf(buffer, sizeof buffer, formats[i % 5], value);
        texts.push_back(buffer);
        // Short decimals with a fraction and an exponent, as coordinates are.
        std::snprintf(buffer, sizeof buffer, "%llu.%llue%d", static_cast<unsigned long long>(random() % 100000),
                      static_cast<unsigned long long>(random() % 100000000000000000ull), static_cast<int>(random() % 60) - 30);
        texts.push_back(buffer);
    }
    for (const std::string& text : texts) {
        std::string document = "[" + text + "]";
        JSONScanner scanner(bytes(document));
        Value array;
        ASSERT_TRUE(scanner.scanJSONArray(&array)) << text;
        // strtod is the reference. Comparing the bytes with memcmp also tells -0 from 0, which ==
        // would not.
        double expected = std::strtod(text.c_str(), nullptr);
        double read = array.at(0).asDouble();
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text << " read as " << read << ", not " << expected;
    }
}

}  // namespace
