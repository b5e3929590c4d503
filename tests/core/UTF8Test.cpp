/*
 * Checks UTF8::sanitized, which swaps each undecodable sequence for a replacement encoding,
 * against UTF8::isValid, and UTF8::prefix, which cuts text to a byte limit without splitting a
 * character.
 */
#include "platform/core/UTF8.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(UTF8Test, SanitizedReplacesWhatCannotBeDecoded)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    // A truncated sequence becomes one replacement, while stray continuation, overlong and
    // out-of-range bytes get one each; an embedded NUL is valid and kept.
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        // What a JSON "\udc00" or "\ud800" leaves: one replacement each.
        {"a\xED\xB0\x80z", "a" + fffd + "z"},
        {"\xED\xA0\x80\xED\xB0\x80", fffd + fffd},
        {"cut \xE2\x80", "cut " + fffd},
        {"stray \x80\xBF", "stray " + fffd + fffd},
        {"overlong \xC0\xAF", "overlong " + fffd + fffd},
        {"beyond \xF4\x90\x80\x80", "beyond " + fffd + fffd + fffd + fffd},
        {"lead then ascii \xE2z", "lead then ascii " + fffd + "z"},
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
    };
    for (const auto& c : cases) {
        std::string out = UTF8::sanitized(c.input);
        EXPECT_EQ(out, c.expected) << "input " << c.input;
        EXPECT_TRUE(UTF8::isValid(out));
        // isValid must say yes exactly when sanitizing leaves the input unchanged.
        EXPECT_EQ(UTF8::isValid(c.input), c.input == c.expected);
    }
}

TEST(UTF8Test, PrefixNeverEndsInsideACharacter)
{
    // The literal is split so "cd" is not read as more hex digits of the preceding escape; the
    // middle three bytes form one character, so limits 3 and 4 both fall back to "ab" while 5
    // keeps it.
    std::string text = "ab\xE2\x80\xA6" "cd";
    EXPECT_EQ(UTF8::prefix(text, 100), text);
    EXPECT_EQ(UTF8::prefix(text, 5), "ab\xE2\x80\xA6");
    EXPECT_EQ(UTF8::prefix(text, 4), "ab");
    EXPECT_EQ(UTF8::prefix(text, 3), "ab");
    EXPECT_EQ(UTF8::prefix(text, 0), "");
}
