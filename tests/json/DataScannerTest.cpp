/*
 * Exercises DataScanner, a byte cursor over a buffer. Each test builds a scanner over a borrowed
 * span or a platform::Value, then checks both the returned result and where scanLocation ends up.
 * A successful scan moves the position past what it matched. A failed scan of a literal, run,
 * delimiter or number leaves the position where it was. setData starts again at 0 unless it is
 * handed the very same buffer, and past the end the scanner reports a zero character without
 * moving.
 */
#include "json/DataScanner.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Views the characters of text as bytes without copying. Every caller passes a string literal,
// whose storage outlives the scanner.
std::span<const uint8_t> bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(DataScannerTest, PositionAndEnd)
{
    DataScanner scanner(bytes("abc"));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_FALSE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanCharacter(), u'a');
    // A mismatched expected character returns false and does not advance, so the location is still
    // 1, just past the 'a'.
    EXPECT_FALSE(scanner.scanCharacter(u'x'));
    EXPECT_EQ(scanner.scanLocation(), 1u);
    EXPECT_TRUE(scanner.scanCharacter(u'b'));
    EXPECT_EQ(scanner.scanCharacter(), u'c');
    EXPECT_TRUE(scanner.isAtEnd());
    // Nothing past the end: no byte, no movement.
    EXPECT_EQ(scanner.currentCharacter(), 0);
    EXPECT_EQ(scanner.scanCharacter(), 0);
    // Even asking for '\0' at the end fails, so the zero that currentCharacter returns there is
    // not a byte that can be matched.
    EXPECT_FALSE(scanner.scanCharacter(u'\0'));
    EXPECT_EQ(scanner.scanLocation(), 3u);
}

TEST(DataScannerTest, EmptyAndClearedBuffers)
{
    DataScanner scanner(bytes(""));
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanCharacter(), 0);
    // Called with no output pointer; the empty buffer alone makes it fail.
    EXPECT_FALSE(scanner.scanNumber());
    // New data starts a fresh scan at position 0 of the new bytes, so "12" reads as 12.
    scanner.setData(platform::Value::bytes(std::string_view("12")));
    double number = 0;
    EXPECT_TRUE(scanner.scanNumber(&number));
    EXPECT_EQ(number, 12);
    // An empty Value acts as an empty buffer: data() has size 0 and isAtEnd is true.
    scanner.setData(platform::Value());
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.data().size(), 0u);
}

TEST(DataScannerTest, SettingTheSameBufferKeepsThePosition)
{
    platform::Value data = platform::Value::bytes(std::string_view("a long enough buffer to live on the heap"));
    DataScanner scanner(data);
    scanner.setScanLocation(5);
    // Handing over the same Value keeps position 5, while a different long buffer below resets it
    // to 0.
    scanner.setData(data);
    EXPECT_EQ(scanner.scanLocation(), 5u);
    scanner.setData(platform::Value::bytes(std::string_view("another buffer that is long enough")));
    EXPECT_EQ(scanner.scanLocation(), 0u);

    // Short values are held inline: a different one of the same length ends
    // up at the same address and is still a new buffer.
    DataScanner shortScanner(platform::Value::bytes(std::string_view("abc")));
    shortScanner.setScanLocation(2);
    shortScanner.setData(platform::Value::bytes(std::string_view("xyz")));
    EXPECT_EQ(shortScanner.scanLocation(), 0u);
    EXPECT_EQ(shortScanner.scanCharacter(), u'x');
}

TEST(DataScannerTest, Literals)
{
    DataScanner scanner(bytes("tru"));
    std::string out = "untouched";
    // A literal longer than what remains fails as a whole: out keeps its old contents and nothing
    // is consumed.
    EXPECT_FALSE(scanner.scanUTF8String("true", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(scanner.scanLocation(), 0u);
    // scanString matches the prefix "tr", stores it in out and moves to 2.
    EXPECT_TRUE(scanner.scanString("tr", &out));
    EXPECT_EQ(out, "tr");
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

TEST(DataScannerTest, Runs)
{
    auto letters = DataCharacterSet::withCharacters("abc");
    struct Case {
        const char* input;
        bool upTo;
        bool found;
        const char* run;
        size_t location;
    };
    // Each row gives the input, whether to scan up to the set (true) or over it (false), the
    // expected result, the run stored in out and the stopping location. For example, "xyzab"
    // scanned up to {a,b,c} stops at 3 with "xyz", while "abc" scanned up to the set finds an
    // empty run and fails. A multi-byte run before 'a' is returned whole, with location 2.
    const Case cases[] = {
        {"abcx", false, true, "abc", 3},
        {"xyz", false, false, "", 0},
        {"xyzab", true, true, "xyz", 3},
        {"abc", true, false, "", 0},
        {"", false, false, "", 0},
        {"\xC3\xA9" "a", true, true, "\xC3\xA9", 2},
        // A run that is not UTF-8 has no string form.
        {"\xC3x", true, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        DataScanner scanner(bytes(c.input));
        // Starts empty, so any failing case must leave out empty.
        std::string out = "";
        bool found = c.upTo ? scanner.scanUpToCharactersFromSet(letters, &out) : scanner.scanCharactersFromSet(letters, &out);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(out, c.run);
        EXPECT_EQ(scanner.scanLocation(), c.location);
    }
}

TEST(DataScannerTest, ScanUpToString)
{
    std::string out = "untouched";
    // A delimiter at the current position still counts as found: the run is empty and the cursor
    // stays on the delimiter.
    DataScanner atDelimiter(bytes(",x"));
    EXPECT_TRUE(atDelimiter.scanUpToString(",", &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(atDelimiter.currentCharacter(), u',');

    // out is reused here. The two-byte delimiter stops the run at 2, leaving the cursor on the
    // delimiter rather than past it.
    DataScanner before(bytes("ab--cd"));
    EXPECT_TRUE(before.scanUpToString("--", &out));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(before.scanLocation(), 2u);

    DataScanner missing(bytes("abc"));
    // With the delimiter absent the scan returns false and the position stays at 0.
    EXPECT_FALSE(missing.scanUpToString(",", &out));
    EXPECT_EQ(missing.scanLocation(), 0u);

    // The search stops at a zero byte.
    DataScanner zero(bytes(std::string_view("a\0,", 3)));
    EXPECT_FALSE(zero.scanUpToString(","));
}

TEST(DataScannerTest, Numbers)
{
    struct Case {
        const char* input;
        bool found;
        double value;
        size_t location;
    };
    // Each row is the input, whether a number is found, its value and the location afterwards. The
    // scanner consumes the whole run of number characters, but the value comes from the longest
    // prefix of that run that forms a number, or 0 when none does. So "1.2.3" consumes 5 bytes and
    // yields 1.2, and "--1" consumes 3 and yields 0. "1e+5" stops at 2 because '+' is not taken,
    // "1e400" overflows to HUGE_VAL, and a leading '+' is not a number at all.
    const Case cases[] = {
        {"-12.5e1,", true, -125, 7},
        {"1e+5", true, 1, 2},
        {"1.2.3", true, 1.2, 5},
        {"--1", true, 0, 3},
        {"1e", true, 1, 2},
        {"007", true, 7, 3},
        {"1e400", true, HUGE_VAL, 5},
        {"+1", false, 0, 0},
        {"x", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        DataScanner scanner(bytes(c.input));
        // Preset to -1 so that an expected value of 0, as for "--1", shows the scan really wrote
        // it.
        double value = -1;
        EXPECT_EQ(scanner.scanNumber(&value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(scanner.scanLocation(), c.location);
    }
}

TEST(DataScannerTest, WhitespaceAndRemainder)
{
    // The first six bytes are space, tab, CR, LF, VT and FF, all skipped; the last byte does not
    // complete a UTF-8 sequence.
    DataScanner scanner(bytes(" \t\r\n \v\fx\xC3"));
    scanner.skipWhitespace();
    EXPECT_EQ(scanner.currentCharacter(), u'x');
    // remainingString converts the rest as UTF-8 and puts a replacement sequence in place of the
    // invalid byte instead of failing.
    EXPECT_EQ(scanner.remainingString(), "x\xEF\xBF\xBD");
    // A lone 0xA0 byte is not whitespace to this scanner, so nothing is skipped.
    DataScanner noBreakSpace(bytes("\xA0x"));
    noBreakSpace.skipWhitespace();
    EXPECT_EQ(noBreakSpace.scanLocation(), 0u);
}

}  // namespace
