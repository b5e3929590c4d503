/*
 * Checks JSONDeserializer's two entry points over the same inputs. deserializeAsDictionary insists
 * on a '{' at the very start, while the older deserialize accepts any JSON value after leading
 * whitespace. For input with no recognisable value, deserialize returns nothing and no error.
 * Failures come back through an Error out-parameter, with JSONScanner's domain and code for scan
 * errors and JSONDeserializer's own for a missing or empty buffer. Byte, string and span inputs of
 * the same text must give equal results.
 */
#include "json/JSONDeserializer.h"

#include "json/JSONScanner.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::Value;

// The older entry point is still part of the interface under test.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

TEST(JSONDeserializerTest, MissingOrEmptyBuffer)
{
    const auto deserializer = JSONDeserializer::deserializer();
    // A null Value and a zero-length byte Value are both refused before any scanning, with
    // JSONDeserializer's domain, code -1 and no message.
    for (const Value& data : {Value(), Value::bytes(std::string_view())}) {
        Error error;
        EXPECT_FALSE(deserializer.deserializeAsDictionary(data, &error));
        EXPECT_EQ(error, Error(JSONDeserializer::errorDomain, -1));
        EXPECT_FALSE(error.message());
        Error olderError;
        EXPECT_FALSE(deserializer.deserialize(data, &olderError));
        EXPECT_EQ(olderError, error);
    }
}

TEST(JSONDeserializerTest, EntryPoints)
{
    struct Case {
        std::string input;
        std::optional<Value> asDictionary;
        int dictionaryCode;
        std::optional<Value> anyValue;
        int anyCode;
    };
    const Value object = Value::dictionary({{"a", 1.0}});
    const Value array = Value::array({1.0, "x"});
    // Each row gives the input, the dictionary result and error code, then the result and code of
    // deserialize. Text after a complete object is ignored. A leading space defeats the dictionary
    // entry point but not the general one. An error inside a nested container reports
    // DictionaryValueInvalid from both entry points.
    const Case cases[] = {
        {"{\"a\":1} and then some", object, 0, object, 0},
        {"[1,\"x\"]", std::nullopt, JSONScanner::DictionaryStartMissing, array, 0},
        {" {\"a\":1}", std::nullopt, JSONScanner::DictionaryStartMissing, object, 0},
        // No recognisable value: nothing, and no error either.
        {"<html>", std::nullopt, JSONScanner::DictionaryStartMissing, std::nullopt, 0},
        {"{\"a\":[1}", std::nullopt, JSONScanner::DictionaryValueInvalid, std::nullopt, JSONScanner::DictionaryValueInvalid},
    };
    const auto deserializer = JSONDeserializer::deserializer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Error error;
        EXPECT_EQ(deserializer.deserializeAsDictionary(c.input, &error), c.asDictionary);
        EXPECT_EQ(error.code(), c.dictionaryCode);
        // The domain is checked only where a code is expected; code 0 means error stayed default.
        if (c.dictionaryCode) {
            EXPECT_EQ(error.domain(), JSONScanner::errorDomain);
        }
        Error anyError;
        EXPECT_EQ(deserializer.deserialize(c.input, &anyError), c.anyValue);
        EXPECT_EQ(anyError.code(), c.anyCode);
    }
}

TEST(JSONDeserializerTest, RetainedAndBorrowedBuffersAgree)
{
    const std::string text = "{\"name\":\"a string long enough to live on the heap\",\"n\":[1,2,3]}";
    const auto deserializer = JSONDeserializer::deserializer();
    // The same text as bytes, as a string Value and as a borrowed span must produce equal
    // dictionaries.
    auto fromBytes = deserializer.deserializeAsDictionary(Value::bytes(text));
    auto fromString = deserializer.deserializeAsDictionary(Value(text));
    auto fromSpan = deserializer.deserializeAsDictionary(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // Asserted first so the equality checks compare real dictionaries, not two empty results.
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes, fromString);
    EXPECT_EQ(fromBytes, fromSpan);
    EXPECT_EQ(fromBytes->find("n")->size(), 3u);
}

}  // namespace
