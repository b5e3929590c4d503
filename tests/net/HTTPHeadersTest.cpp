/*
 * Tests HTTPHeaders::parse on raw header text, comparing the ordered field list for each input,
 * and checks that a single lookup by name ignores case.
 */
#include "platform/net/HTTPHeaders.h"

#include <gtest/gtest.h>

using platform::HTTPHeaders;

TEST(HTTPHeadersTest, ParsesHeaderLinesAsServersSendThem)
{
    using Fields = std::vector<HTTPHeaders::Field>;
    // The rows show that lines may end in CRLF or LF, the space after the colon is optional,
    // spaces and tabs around values are trimmed, and repeated names stay separate fields. Empty
    // values are kept, lines without a colon and blank lines are skipped, and the last line needs
    // no terminator.
    struct Case {
        const char* lines;
        Fields fields;
    } cases[] = {
        {"Content-Type: text/html\r\nContent-Length: 12\r\n", {{"Content-Type", "text/html"}, {"Content-Length", "12"}}},
        {"Location:http://a.test:8080/x?y=1\n", {{"Location", "http://a.test:8080/x?y=1"}}},
        {"X-Padded: \t spaced out \t\r\n", {{"X-Padded", "spaced out"}}},
        {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}},
        {"X-Empty:\r\nnot a field\r\n\r\nLast: 1", {{"X-Empty", ""}, {"Last", "1"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(HTTPHeaders::parse(c.lines).fields(), c.fields);
    }
    EXPECT_EQ(HTTPHeaders::parse("content-length: 3\r\n").value("Content-Length"), "3");
}
