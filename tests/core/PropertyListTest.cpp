/*
 * Tests PropertyList: parsing strings tables, the errors for malformed text, and serialize
 * followed by parse giving back an equal value. The utf16 helper builds UTF-16 input with a
 * byte-order mark, so the parser's detection of the encoding is checked in both byte orders. Every
 * error is expected in PropertyListErrorDomain with a message.
 */
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

std::string utf16(std::u16string_view text, bool little)
{
    // The byte-order mark comes first in the chosen order; each code unit follows low byte then
    // high for little endian, high then low for big.
    std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char16_t c : text) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
    }
    return out;
}

}  // namespace

TEST(PropertyListTest, StringsTables)
{
    struct Case {
        std::string text;
        Value expected;
    };
    // Covers comments, escapes including the \U form, a later duplicate key replacing an earlier
    // one, empty text, a UTF-8 byte-order mark, UTF-16 in both orders, and unquoted keys and
    // values.
    const Case cases[] = {
        {"\"Ads by Adwick\" = \"Annonces par Adwick\";", Value::dictionary({{"Ads by Adwick", "Annonces par Adwick"}})},
        {"/* header */\n// line comment\n\"a\" = \"1\"; /* inline */ \"b\" = \"2\";\n",
         Value::dictionary({{"a", "1"}, {"b", "2"}})},
        {"\"esc\" = \"tab\\t quote\\\" back\\\\ nl\\n \\U00e9\";", Value::dictionary({{"esc", "tab\t quote\" back\\ nl\n \xC3\xA9"}})},
        {"\"Call %@?\" = \"Appeler %@ ?\";\n\"a\" = \"x\";\n\"a\" = \"y\";", Value::dictionary({{"Call %@?", "Appeler %@ ?"}, {"a", "y"}})},
        {"", Value::dictionary({})},
        {"\xEF\xBB\xBF\"k\" = \"v\";", Value::dictionary({{"k", "v"}})},
        {utf16(u"\"k\" = \"\u00e9t\u00e9\";", true), Value::dictionary({{"k", "\xC3\xA9t\xC3\xA9"}})},
        {utf16(u"\"k\" = \"v\";", false), Value::dictionary({{"k", "v"}})},
        {"key = value;", Value::dictionary({{"key", "value"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = PropertyList::parseStringsTable(c.text);
        ASSERT_FALSE(parsed.isError()) << parsed.error().description();
        EXPECT_EQ(parsed.value(), c.expected);
    }
}

TEST(PropertyListTest, MalformedTextIsAnErrorNeverACrash)
{
    // Includes UTF-16 with a stray third byte and 300 nested opening parentheses, both of which
    // must come back as errors.
    const std::string cases[] = {
        "\"a\" = \"1\"",          // missing semicolon
        "\"a\" \"1\";",            // missing equals
        "\"a\" = \"unterminated;",
        "/* unterminated comment",
        "\"a\" = (\"x\", ;",
        "\"a\" = <zz>;",
        std::string("\xFF\xFE\x22", 3),  // odd UTF-16
        "\"a\" = { \"b\" = (1, 2); };",  // not a strings table: nested values
        std::string(300, '(') ,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        auto parsed = PropertyList::parseStringsTable(text);
        ASSERT_TRUE(parsed.isError());
        EXPECT_EQ(parsed.error().domain(), "PropertyListErrorDomain");
        EXPECT_TRUE(parsed.error().message().has_value());
    }
    // parse reports where it stopped: the missing equals sign is on the third line of this text.
    auto located = PropertyList::parse("{\n\"a\" = \"1\";\n\"b\" \"2\";\n}");
    ASSERT_TRUE(located.isError());
    EXPECT_NE(located.error().message()->find("line 3"), std::string::npos);
}

TEST(PropertyListTest, SerializeRoundTripsEveryKind)
{
    // One entry of each kind, including null, data holding a zero byte, and a string with a quote,
    // a backslash, a newline and a control character that serialize must escape.
    Value value = Value::dictionary({
        {"AppleLanguages", Value::array({"fr", "en"})},
        {"AppleLocale", "fr_FR"},
        {"count", 42},
        {"ratio", 0.1},
        {"on", true},
        {"off", false},
        {"nothing", Value()},
        {"data", Value::bytes(std::string_view("\x00\xff", 2))},
        {"text", "quote \" backslash \\ newline \n ctrl \x01 utf8 \xC3\xA9"},
        {"nested", Value::dictionary({{"empty", Value::array({})}})},
    });
    auto parsed = PropertyList::parse(PropertyList::serialize(value));
    ASSERT_FALSE(parsed.isError()) << parsed.error().description();
    EXPECT_EQ(parsed.value(), value);
    // 42 and 0.1 must come back as an integer and a double, not merely compare equal.
    EXPECT_TRUE(parsed.value().find("count")->isInteger());
    EXPECT_TRUE(parsed.value().find("ratio")->isDouble());
}
