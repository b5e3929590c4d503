#include "platform/core/UnicodeWhitespace.h"

#include <gtest/gtest.h>

using platform::UnicodeWhitespace;

TEST(UnicodeWhitespaceTest, TrimsTheSetAtBothEndsOnly)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" \t\r\n\v\fa b\n", "a b"},
        {"\u00A0\u2028\u3000x\u2029\u202F\u205F\u1680\u2000\u200A\u0085", "x"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // a zero-width space is not white space
        {"\u00A0", ""},
        {"", ""},
        // Bytes that are not UTF-8, and an overlong space, stay.
        {"\xA0x\xC2", "\xA0x\xC2"},
        {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UnicodeWhitespace::trimmed(text), expected) << text;
}
