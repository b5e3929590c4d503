/*
 * Tests platform::Value, a variant over null, booleans, integers, doubles, strings, bytes, arrays
 * and ordered dictionaries: accessors coerce instead of throwing, duplicate dictionary keys
 * replace in place, with returns a changed copy, copies share storage, equality is deep,
 * description is readable, very deep nesting is torn down and described without exhausting the
 * stack, and short strings are stored inline.
 */
#include "platform/core/Value.h"

#include <gtest/gtest.h>

using platform::Value;

TEST(ValueTest, KindsAndAccessorsNeverThrow)
{
    struct Case {
        Value value;
        Value::Kind kind;
        bool boolean;
        int64_t integer;
        double number;
        std::string_view string;
    };
    // Doubles truncate toward zero (-2.5 gives -2), non-zero numbers are true, strings never
    // coerce to numbers or booleans, non-strings read as an empty string, and at or find on the
    // wrong kind give null.
    const Case cases[] = {
        {Value(), Value::Kind::Null, false, 0, 0.0, ""},
        {Value(true), Value::Kind::Boolean, true, 1, 1.0, ""},
        {Value(42), Value::Kind::Integer, true, 42, 42.0, ""},
        {Value(-2.5), Value::Kind::Double, true, -2, -2.5, ""},
        {Value("short"), Value::Kind::String, false, 0, 0.0, "short"},
        {Value("a string longer than the inline capacity"), Value::Kind::String, false, 0, 0.0,
         "a string longer than the inline capacity"},
        {Value::array({1, 2}), Value::Kind::Array, false, 0, 0.0, ""},
        {Value::dictionary({{"k", 1}}), Value::Kind::Dictionary, false, 0, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.asBoolean(), c.boolean);
        EXPECT_EQ(c.value.asInteger(), c.integer);
        EXPECT_EQ(c.value.asDouble(), c.number);
        EXPECT_EQ(c.value.asString(), c.string);
        EXPECT_EQ(c.value.at(5), Value());
        EXPECT_EQ(c.value.find("missing"), nullptr);
    }
    // The argument is the fallback when a double does not fit the integer range, so 1e300 gives 7.
    EXPECT_EQ(Value(1e300).asInteger(7), 7);
}

TEST(ValueTest, DictionaryKeepsOrderAndLaterDuplicateReplacesInPlace)
{
    for (int count : {3, 40}) {  // small dictionaries scan, large ones use an index
        std::vector<std::pair<std::string, Value>> entries;
        for (int i = 0; i < count; ++i)
            entries.emplace_back("key" + std::to_string(i), i);
        // The duplicate comes last yet replaces "key1" at its first position, so the size stays
        // count and the order is unchanged.
        entries.emplace_back("key1", "replaced");
        Value dict = Value::dictionary(entries);
        ASSERT_EQ(dict.size(), static_cast<size_t>(count));
        EXPECT_EQ(dict.entries()[1].key.asString(), "key1");
        EXPECT_EQ(dict.entries()[1].value, Value("replaced"));
        EXPECT_EQ(dict.entries()[2].key.asString(), "key2");
        for (int i = 0; i < count; ++i) {
            if (i != 1) {
                EXPECT_EQ(*dict.find("key" + std::to_string(i)), Value(i));
            }
        }
    }
}

TEST(ValueTest, StoringNoValueRemovesTheKey)
{
    Value dict = Value::dictionary({{"a", 1}, {"b", 2}});
    // with leaves dict untouched and returns a copy; nullopt drops the key, an existing key keeps
    // its position and a new key is appended.
    Value without = dict.with("a", std::nullopt);
    EXPECT_FALSE(without.contains("a"));
    EXPECT_EQ(without.size(), 1u);
    Value replaced = dict.with("a", Value("x"));
    EXPECT_EQ(replaced.entries()[0].value, Value("x"));
    EXPECT_EQ(dict.with("c", Value(3)).entries()[2].key, Value("c"));
    EXPECT_EQ(dict.size(), 2u);  // the original is untouched
}

TEST(ValueTest, CopiesShareNodesAndEqualityIsDeep)
{
    Value inner = Value::array({Value("x"), Value::bytes(std::string_view("\x01\x02", 2))});
    Value outer = Value::dictionary({{"list", inner}, {"n", 1}});
    Value copy = outer;
    EXPECT_EQ(copy, outer);
    // A copy shares the nested array's storage, so both element pointers are equal.
    EXPECT_EQ(copy.find("list")->elements().data(), outer.find("list")->elements().data());
    // Integer and double compare numerically, but a boolean never equals 1 and a string never
    // equals bytes of the same text.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value("a"), Value::bytes(std::string_view("a")));
    // Dictionary equality ignores entry order.
    EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", 2}}), Value::dictionary({{"b", 2}, {"a", 1}}));
}

TEST(ValueTest, DescriptionIsReadable)
{
    Value v = Value::dictionary({{"name", "a\"b"}, {"list", Value::array({1, 2.5, Value(), false})}});
    // Two-space indentation per level, strings quoted with inner quotes escaped, and null, numbers
    // and booleans written bare.
    EXPECT_EQ(v.description(), "{\n  \"name\": \"a\\\"b\",\n  \"list\": [\n    1,\n    2.5,\n    null,\n    false\n  ]\n}");
    // Bytes print as lower-case hex in groups of four bytes.
    EXPECT_EQ(Value::bytes(std::string_view("\xde\xad\xbe\xef\x01", 5)).description(), "<deadbeef 01>");
}

// Values can be built nested without limit in code; freeing and describing
// them must not exhaust the stack.
TEST(ValueTest, DeeplyNestedValuesAreFreedAndDescribed)
{
    for (bool dictionaries : {false, true}) {
        Value deep = Value::array({});
        for (int i = 0; i < 1000000; ++i)
            deep = dictionaries ? Value::dictionary({{"k", deep}, {"n", i}}) : Value::array({deep, Value("long enough to be shared")});
        // Fully expanded, a million levels would need far more than 10000 characters, so
        // description must stop expanding at some depth.
        EXPECT_LT(deep.description().size(), 10000u);
        // Dropping the last reference frees the whole chain here, inside the test.
        deep = Value();
    }
    // A shared subtree survives its deep parent.
    Value shared = Value::array({Value("kept")});
    Value parent = Value::array({shared});
    for (int i = 0; i < 1000; ++i)
        parent = Value::array({parent, shared});
    parent = Value();
    EXPECT_EQ(shared, Value::array({Value("kept")}));
}

TEST(ValueTest, IdentityIsTheNodeOrTheInlineContents)
{
    // Short strings are inline, so equal contents are identical; long strings live in nodes, so
    // only a copy of longA is identical to it.
    Value shortA("abc"), shortB("abc"), shortC("abd");
    Value longA("a string well past the inline capacity"), longB("a string well past the inline capacity");
    Value longCopy = longA;
    EXPECT_TRUE(shortA.isIdenticalTo(shortB));
    EXPECT_FALSE(shortA.isIdenticalTo(shortC));
    EXPECT_TRUE(longA.isIdenticalTo(longCopy));
    EXPECT_FALSE(longA.isIdenticalTo(longB));
    // Kind is part of identity: a string and bytes with the same contents differ.
    EXPECT_FALSE(Value("1").isIdenticalTo(Value::bytes(std::string_view("1"))));
}

TEST(ValueTest, StringsOfEveryLengthKeepTheirBytes)
{
    // Short strings are packed inline word by word; the boundaries are where
    // a byte would go missing.
    std::string text;
    // Lengths 0 to 20 cross the inline packing boundaries; every appended byte has its high bit
    // set (0x80 first, 0xE4 last) and the text is not valid UTF-8, so storage must keep bytes
    // exactly.
    for (int length = 0; length <= 20; ++length) {
        SCOPED_TRACE(length);
        Value value(text);
        EXPECT_EQ(value.asString(), text);
        Value bytes = Value::bytes(std::string_view(text));
        EXPECT_EQ(bytes.asBytes().size(), text.size());
        EXPECT_EQ(Value(value), Value(std::string(text)));
        text += static_cast<char>(0x80 + length * 5);
    }
}

TEST(ValueTest, DictionaryFromAlternatingKeysAndValues)
{
    // Keys and values alternate; 3 is the number of pairs, not of elements.
    std::vector<Value> stack = {"a", 1, "b", 2, "a", 3};
    // The later "a" replaces 1 with 3 but stays at the first key's position.
    Value dict = Value::dictionaryByMovingPairs(stack.data(), 3);
    ASSERT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.entries()[0].key.asString(), "a");
    EXPECT_EQ(*dict.find("a"), Value(3));
    EXPECT_EQ(*dict.find("b"), Value(2));
}
