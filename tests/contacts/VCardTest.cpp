/*
 * Unit tests for VCard. They cover text escaping and splitting into components, folding long lines
 * at maximumLineOctets, parsing cards written by other programs, and writing them back as version
 * 4.0 with CRLF endings. They also check that parameter values survive any text and that input
 * that is not exactly one card is refused. physicalLines checks that every line ends in CRLF, and
 * startsInsideUTF8Sequence flags a fold that split a character.
 */
#include "platform/contacts/VCard.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Splits on CRLF. The final expectation fails if text does not end right after a CRLF, for example
// with a bare LF or a missing last line end.
std::vector<std::string> physicalLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CRLF";
    return lines;
}

bool startsInsideUTF8Sequence(std::string_view line)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 and comparing to 0x80
    // detects a line that begins mid-character.
    return !line.empty() && (static_cast<unsigned char>(line.front()) & 0xC0) == 0x80;
}

}  // namespace

TEST(VCardTest, TextEscapesRoundTrip)
{
    // Each pair round-trips both ways. A colon is left alone in text, and non-ASCII passes through
    // as is.
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"Smith, Jones; and Co", "Smith\\, Jones\\; and Co"},
        {"two\nlines", "two\\nlines"},
        {"k:v", "k:v"},
        {"Zürich – 東京", "Zürich – 東京"},
        {"END:VCARD\nBEGIN:VCARD", "END:VCARD\\nBEGIN:VCARD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VCard::escapeText(c.text), c.escaped);
        EXPECT_EQ(VCard::unescapeText(c.escaped), c.text);
    }
    // Not reversible, so it is kept out of the table: CRLF and a lone CR both become \n, and the
    // control byte is dropped.
    EXPECT_EQ(VCard::escapeText("dos\r\nline\rold\x01"), "dos\\nline\\nold");
    // Splits only at unescaped semicolons, unescapes each part, and keeps the empty component.
    EXPECT_EQ(VCard::components("a\\;b;c\\,d;;e"), (std::vector<std::string> {"a;b", "c,d", "", "e"}));
}

TEST(VCardTest, FoldsAt75OctetsWithoutSplittingCharacters)
{
    // Units of 1, 2, 3 and 4 bytes, so that folds meet every UTF-8 sequence length.
    for (std::string unit : {std::string("x"), std::string("é"), std::string("東"), std::string("😀")}) {
        std::string line = "NOTE:";
        while (line.size() < 400)
            line += unit;
        std::string folded = VCard::fold(line);
        std::string unfolded;
        for (const auto& physical : physicalLines(folded)) {
            EXPECT_LE(physical.size(), VCard::maximumLineOctets);
            // The first physical line is taken whole; each continuation loses its one leading
            // space.
            std::string_view content = unfolded.empty() ? std::string_view(physical) : std::string_view(physical).substr(1);
            if (!unfolded.empty()) {
                EXPECT_EQ(physical.front(), ' ');
            }
            EXPECT_FALSE(startsInsideUTF8Sequence(content)) << unit;
            unfolded += content;
        }
        // Joining the pieces gives back the exact input, so folding added and lost nothing.
        EXPECT_EQ(unfolded, line);
    }
}

TEST(VCardTest, ReadsCardsOfOtherPrograms)
{
    // Version 3.0, LF line ends, a folded line, bare types, groups and a
    // property nobody here knows.
    std::string text = "BEGIN:VCARD\nVERSION:3.0\nFN:Jane Doe\nN:Doe;Jane;;;\nitem1.TEL;WORK;VOICE:+1 555\n 0100\n"
                       "item1.X-CUSTOM-LABEL:desk\nEMAIL;TYPE=INTERNET,HOME:jane@example.test\nX-SOMETHING;X-P=\"a;b:c\":kept\\, as is\n"
                       "END:VCARD\n";
    auto card = VCard::parse(text);
    ASSERT_TRUE(card) << card.error().description();
    EXPECT_EQ(card->version(), "3.0");
    const auto* tel = card->first("TEL");
    ASSERT_TRUE(tel);
    EXPECT_EQ(tel->group, "item1");
    // Unfolding the LF plus space joins "+1 555" and "0100" without a gap.
    EXPECT_EQ(tel->value, "+1 5550100");
    // Bare WORK and VOICE parameters are read as TYPE values.
    EXPECT_EQ(tel->parameterValues("TYPE"), (std::vector<std::string> {"WORK", "VOICE"}));
    EXPECT_EQ(card->first("EMAIL")->parameterValues("TYPE"), (std::vector<std::string> {"INTERNET", "HOME"}));
    // A quoted parameter value keeps its semicolon and colon.
    EXPECT_EQ(card->first("X-SOMETHING")->parameterValues("X-P"), std::vector<std::string> {"a;b:c"});

    std::string written = card->serialize().value();
    EXPECT_TRUE(written.starts_with("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    // An unknown property's value is written out again exactly as read, with its escape intact.
    EXPECT_NE(written.find("X-SOMETHING;X-P=\"a;b:c\":kept\\, as is\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("item1.X-CUSTOM-LABEL:desk\r\n"), std::string::npos) << written;
    auto again = VCard::parse(written);
    ASSERT_TRUE(again);
    // A reparse gives the same number of properties, so nothing is lost or split.
    EXPECT_EQ(again->properties().size(), card->properties().size());
}

TEST(VCardTest, ParameterValuesCarryAnyText)
{
    VCard card;
    // Holds every separator, a quote, a caret and a newline.
    std::string hostile = "a;b,c:d \"q\" ^ line\nbreak";
    card.properties().push_back({"", "TEL", {{"TYPE", {hostile}}}, "1"});
    card.properties().push_back({"", "NOTE", {}, "raw\nbreak"});  // a value never spills into a line of its own
    std::string text = card.serialize().value();
    auto parsed = VCard::parse(text);
    ASSERT_TRUE(parsed) << text;
    ASSERT_EQ(parsed->properties().size(), 2u);
    EXPECT_EQ(parsed->properties()[0].parameterValues("TYPE"), std::vector<std::string> {hostile});
    EXPECT_EQ(VCard::unescapeText(parsed->properties()[1].value), "raw\nbreak");
}

TEST(VCardTest, RefusesWhatIsNotOneCard)
{
    // Refused: empty text, text that is not a card, a missing END, two cards, version 2.1, a
    // nested card, a line with no colon, an unclosed quote, invalid UTF-8, and a first line
    // starting with a space.
    const char* cases[] = {
        "",
        "hello",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\n",                                         // no end
        "BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n",  // two cards
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:x\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nBEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN\r\nEND:VCARD\r\n",                              // no colon
        "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;TYPE=\"open:1\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xC3\x28\r\nEND:VCARD\r\n",                      // not UTF-8
        " BEGIN:VCARD\r\nEND:VCARD\r\n",
    };
    for (const char* text : cases)
        EXPECT_FALSE(VCard::parse(text)) << text;
    // Accepted despite a byte-order mark, lower-case names, LF line ends and a trailing blank
    // line.
    EXPECT_TRUE(VCard::parse("\xEF\xBB\xBF" "begin:vcard\nversion:4.0\nfn:x\nend:vcard\n\n"));
}
