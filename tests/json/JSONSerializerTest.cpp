/*
 * Checks the text JSONSerializer writes: compact output with no spaces, shortest round-trip
 * numbers with integral doubles written without a fraction, escaped strings, and a
 * JSONSerializationException for values JSON cannot hold. The writer must also refuse nesting
 * deeper than JSONScanner reads, and text written from it must read back equal. A round trip
 * through JSONDeserializer and back must give an equal value and, when written again, the same
 * text.
 */
#include "json/JSONSerializer.h"

#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializationException.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace std::string_literals;
using platform::Value;

namespace {

TEST(JSONSerializerTest, CompactText)
{
    const std::string shared = "the same string object";
    // One Value appears twice in the array, and each occurrence is written out in full.
    Value sharedValue(shared);
    // Dictionaries keep insertion order, as "z" before "b" shows, and byte Values are written as
    // strings. 100.0 becomes 100 and -1e15 stays positional, while 1e21 switches to the exponent
    // form 1e+21.
    const std::pair<Value, std::string> cases[] = {
        {Value::dictionary({{"a", 1}}), "{\"a\":1}"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(1), "1"},
        {Value(), "null"},
        {Value::array({}), "[]"},
        {Value::dictionary({}), "{}"},
        {Value::array({sharedValue, 2, sharedValue}), "[\"the same string object\",2,\"the same string object\"]"},
        {Value::dictionary({{"z", Value::array({Value(), false})}, {"b", "x"}}), "{\"z\":[null,false],\"b\":\"x\"}"},
        {Value(2.5), "2.5"},
        {Value(-0.1), "-0.1"},
        {Value(100.0), "100"},
        {Value(1e21), "1e+21"},
        {Value(100000.0), "100000"},
        {Value(-1e15), "-1000000000000000"},
        {Value(-0.0), "-0"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(-9007199254740993), "-9007199254740993"},
        {Value::bytes(std::string_view("bytes\n")), "\"bytes\\n\""},
    };
    const auto serializer = JSONSerializer::serializer();
    for (const auto& [value, text] : cases)
        EXPECT_EQ(serializer.serializeObject(value), text) << value.description();
}

TEST(JSONSerializerTest, Escaping)
{
    // Every slash is written as \/, while DEL and multi-byte UTF-8 pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b\"c\\d\ne", R"("a\/b\"c\\d\ne")"},
        {"\b\f\t", R"("\b\f\t")"},
        // Always valid JSON: every control character is escaped.
        {"cr\r", R"("cr\r")"},
        {"\x01\x1f\0"s, R"("\u0001\u001f\u0000")"},
        {"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80", "\"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        // A lone surrogate kept from a \u escape goes out as an escape again.
        {"\xED\xA0\xBDx\xED\xB8\x80", R"("\ud83dx\ude00")"},
        {"a longer text with \"quotes\" beyond sixteen bytes / and slashes",
         R"("a longer text with \"quotes\" beyond sixteen bytes \/ and slashes")"},
    };
    const auto serializer = JSONSerializer::serializer();
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(serializer.serializeString(text), json);
        // serializeString and serializeObject on a string Value must write the same text.
        EXPECT_EQ(serializer.serializeObject(Value(text)), json);
    }
}

TEST(JSONSerializerTest, RefusedValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The message quotes the offending leaf's own description, even when it sits inside an array
    // or a dictionary.
    const std::pair<Value, std::string> cases[] = {
        {Value(inf), "Could not serialize object 'inf'"},
        {Value::array({1, std::nan("")}), "Could not serialize object 'nan'"},
        {Value::dictionary({{"k", -inf}}), "Could not serialize object '-inf'"},
        {Value::bytes(std::string_view("\xFF")), "Could not serialize object '<ff>'"},
        {Value(std::string_view("\xC3(")), "Could not serialize object '\"\xC3(\"'"},
    };
    const auto serializer = JSONSerializer::serializer();
    for (const auto& [value, message] : cases) {
        try {
            serializer.serializeObject(value);
            ADD_FAILURE() << "no exception for " << value.description();
        } catch (const JSONSerializationException& exception) {
            EXPECT_EQ(exception.what(), message);
        }
    }
}

// The writer nests as deep as the reader reads and refuses anything deeper,
// however deep it was built.
TEST(JSONSerializerTest, NestingIsLimitedLikeTheReader)
{
    // Wraps the leaf 1 alternately in a dictionary and an array, so depth counts the containers
    // around it.
    auto nested = [](int depth) {
        Value value = Value(1);
        for (int i = 0; i < depth; ++i)
            value = i % 2 ? Value::array({value}) : Value::dictionary({{"k", value}});
        return value;
    };
    const auto serializer = JSONSerializer::serializer();
    // Written at exactly the limit, the text reads back to an equal value.
    std::string text = serializer.serializeObject(nested(JSONScanner::maximumNestingDepth));
    JSONScanner scanner {Value(text)};
    std::optional<Value> back;
    EXPECT_TRUE(scanner.scanJSONObject(&back));
    EXPECT_EQ(back, nested(JSONScanner::maximumNestingDepth));
    // One level too many and a far deeper value both throw, at the root and inside the extra array
    // given to serializeArray.
    for (int depth : {JSONScanner::maximumNestingDepth + 1, 200000}) {
        Value deep = nested(depth);
        EXPECT_THROW(serializer.serializeObject(deep), JSONSerializationException) << depth;
        EXPECT_THROW(serializer.serializeArray(Value::array({deep})), JSONSerializationException) << depth;
    }
}

TEST(JSONSerializerTest, RoundTrip)
{
    // Documents with escapes, lone surrogates, extreme numbers and an empty string; each must
    // survive being read, written and read again.
    const std::string documents[] = {
        R"({"a":[1,2.5,-0.001,1e+300,true,false,null],"b":{"c":"\u00e9\ud83d\ude00","d":"\ud800"},"e":""})",
        R"({"numbers":[0.1,123456789012345680000,5e-324,1.7976931348623157e+308]})",
        "{\"control\":\"\\u0000\\u001f\\r\",\"\xE6\x97\xA5\":\"/\"}",
    };
    const auto deserializer = JSONDeserializer::deserializer();
    const auto serializer = JSONSerializer::serializer();
    for (const auto& document : documents) {
        auto value = deserializer.deserializeAsDictionary(document);
        ASSERT_TRUE(value) << document;
        std::string written = serializer.serializeObject(*value);
        auto again = deserializer.deserializeAsDictionary(written);
        ASSERT_TRUE(again) << written;
        EXPECT_EQ(*again, *value) << written;
        // Writing the reread value must give the same text, so the output is stable after one
        // round.
        EXPECT_EQ(serializer.serializeObject(*again), written);
    }
}

}  // namespace
