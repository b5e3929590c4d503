/*
 * Exercises platform::URL through table-driven cases covering strict parsing into components,
 * round-tripping through absoluteString, refusal of malformed text, reference resolution against a
 * base, percent escaping and unescaping, file URLs built from filesystem paths, and lenient
 * parsing that escapes instead of refusing. Table loops set SCOPED_TRACE to the input so a failing
 * expectation names its case. Parse results are optionals: the loops ASSERT presence before
 * reading components, while the one-off checks after them dereference directly and so require the
 * parse to succeed.
 */
#include "platform/core/URL.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::URL;

TEST(URLTest, ParsesComponents)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        // Absent when the authority has no port digits, so "h.test:" with an empty port yields no
        // port rather than zero.
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"http://ads.adwick.test/ad_source.php?s=1&f=jsonp", "http", "ads.adwick.test", {}, "/ad_source.php",
         "s=1&f=jsonp", {}},
        {"https://Example.test:8443/a/b/?#top", "https", "Example.test", 8443, "/a/b/", "", "top"},
        {"http://user:pw@h.test:/x", "http", "h.test", {}, "/x", {}, {}},
        {"http://[::1]:8080/", "http", "[::1]", 8080, "/", {}, {}},
        {"http://h.test", "http", "h.test", {}, "", {}, {}},
        {"tel:555-1234", "tel", "", {}, "555-1234", {}, {}},
        {"tel://555-1234", "tel", "555-1234", {}, "", {}, {}},
        {"adwick://launch?url=http%3A%2F%2Fx.test%2F", "adwick", "launch", {}, "", "url=http%3A%2F%2Fx.test%2F", {}},
        {"mailto:?subject=a%20b&body=c", "mailto", "", {}, "", "subject=a%20b&body=c", {}},
        {"about:blank", "about", "", {}, "blank", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        // ASSERT ends the whole test on a failed parse, so the accessors below never read an empty
        // optional.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
    EXPECT_EQ(URL::parse("http://u@h.test/")->user(), "u");
    // Scheme matching ignores case, so "HTTP" still gets the default port 80; of these schemes
    // only http and https get a default, ftp gets none.
    EXPECT_EQ(URL::parse("HTTP://h.test/")->effectivePort(), 80);
    EXPECT_EQ(URL::parse("https://h.test/")->effectivePort(), 443);
    EXPECT_EQ(URL::parse("ftp://h.test/")->effectivePort(), std::nullopt);
    EXPECT_TRUE(URL::parse("HTTPS://h.test/")->isHTTP());
    // The file scheme does not count as HTTP, whatever its path.
    EXPECT_FALSE(URL::parse("file:///etc/passwd")->isHTTP());
}

TEST(URLTest, AbsoluteStringRoundTrips)
{
    for (const char* text : {"http://ads.adwick.test/ad_source.php?s=a%20b&k=x#f", "tel:555", "about:blank",
             "http://u@h.test:81/p?", "adwick://closecanvas", "http://h.test", "file:///tmp/x"}) {
        SCOPED_TRACE(text);
        auto url = URL::parse(text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), text);
    }
    EXPECT_EQ(URL::parse("https://h.test/p#x")->withScheme("http").withoutFragment().absoluteString(), "http://h.test/p");
}

TEST(URLTest, RejectsMalformedText)
{
    // Refused: empty text, no scheme, a scheme starting with a digit or holding a space, raw
    // spaces, quotes, angle brackets, braces, newlines or non-ASCII bytes, bad or short escapes,
    // port 99999 or non-digit ports, a second '#', an unclosed bracket, and more than one port
    // colon in the authority.
    for (const char* text : {"", "no scheme here", "/relative/path", "//host/only", "1http://h.test/", "ht tp://h.test/",
             "http://h.test/a b", "http://h.test/%zz", "http://h.test/%4", "http://h.test:99999/", "http://h.test:8x/",
             "http://h.test/<script>", "http://h.test/\"q\"", "http://h.test/\xC3\xA9", "http://h.test/a#b#c",
             "http://[::1/", "http://h.test/{x}", "http://h.test/\n", "http://a.test:b.test:80/",
             "http://user@www.test:.demo.test:/x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text));
    }
}

TEST(URLTest, ResolvesReferencesAsRFC3986Does)
{
    // The normal and abnormal examples of RFC 3986, section 5.4.
    auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        auto resolved = base->resolve(reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), expected);
    }
    EXPECT_EQ(URL::parse("http://h.test")->resolve("x")->absoluteString(), "http://h.test/x");
    // The reference must itself parse strictly, so a raw space makes resolve return nothing.
    EXPECT_FALSE(base->resolve("g h"));
}

TEST(URLTest, PercentEscapesWithTheGivenAllowedSet)
{
    struct Case {
        std::string text;
        std::string inURL;
        std::string inQueryComponent;
    };
    // allowedInURL keeps the reserved delimiters and sub-delimiters, while allowedInQueryComponent
    // escapes them so a value cannot split a query into extra keys. Both escape '%', '#', quotes,
    // brackets, NUL and non-ASCII bytes, with upper-case hex.
    const Case cases[] = {
        {"plain-text_1.0~", "plain-text_1.0~", "plain-text_1.0~"},
        {"a b", "a%20b", "a%20b"},
        {"x=1&y=2", "x=1&y=2", "x%3D1%26y%3D2"},
        {"\"<>[]%#", "%22%3C%3E%5B%5D%25%23", "%22%3C%3E%5B%5D%25%23"},
        {";/?:@+$,", ";/?:@+$,", "%3B%2F%3F%3A%40%2B%24%2C"},
        {"!*'()", "!*'()", "%21%2A%27%28%29"},
        {"caf\xC3\xA9", "caf%C3%A9", "caf%C3%A9"},
        {std::string("nul\0", 4), "nul%00", "nul%00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URL::percentEscape(c.text, URL::allowedInURL()), c.inURL);
        EXPECT_EQ(URL::percentEscape(c.text, URL::allowedInQueryComponent()), c.inQueryComponent);
    }
    // With a set holding only '-' and the flag false, letters are escaped too, so "a-b" becomes
    // "%61-%62".
    EXPECT_EQ(URL::percentEscape("a-b", URL::AllowedSet("-", false)), "%61-%62");
}

TEST(URLTest, UnescapingReportsBytesThatDoNotDecode)
{
    using D = URL::Decoding;
    struct Case {
        const char* text;
        D decoding;
        std::optional<std::string> expected;
    };
    // ASCII refuses any byte of 0x80 or above, whether escaped or raw; UTF8 refuses decoded bytes
    // that are cut short, a surrogate or overlong; Bytes takes any decoded byte. A bad or short
    // escape ("%zz", a trailing "%", "%4") is refused even under Bytes, lower-case hex decodes
    // like upper, and empty text decodes to empty.
    const Case cases[] = {
        {"a%20b", D::ASCII, "a b"},
        {"k=a%20b=c", D::UTF8, "k=a b=c"},
        {"caf%C3%A9", D::UTF8, "caf\xC3\xA9"},
        {"caf%C3%A9", D::ASCII, std::nullopt},
        {"caf%C3", D::UTF8, std::nullopt},
        {"caf%C3", D::Bytes, "caf\xC3"},
        {"%ED%A0%80", D::UTF8, std::nullopt},  // a lone surrogate
        {"%C0%AF", D::UTF8, std::nullopt},     // an overlong slash
        {"raw\xC3\xA9", D::ASCII, std::nullopt},
        {"%zz", D::Bytes, std::nullopt},
        {"50%", D::Bytes, std::nullopt},
        {"%4", D::Bytes, std::nullopt},
        {"%4a%4A", D::ASCII, "JJ"},
        {"", D::UTF8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URL::percentUnescape(c.text, c.decoding), c.expected);
    }
}

TEST(URLTest, FileURLsFromPathsEscapeWhatAURLCannotHold)
{
    // '?', '#', ' ' and '%' are escaped so they stay in the path, non-ASCII bytes are escaped, and
    // "." and ".." segments are removed before building the URL.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/clip.wav", "file:///tmp/clip.wav"},
        {"/tmp/a?b#c d%e.wav", "file:///tmp/a%3Fb%23c%20d%25e.wav"},
        {"/tmp/caf\xC3\xA9/./x/../y.wav", "file:///tmp/caf%C3%A9/y.wav"},
    };
    for (const auto& [path, expected] : cases) {
        auto url = URL::fileURLWithPath(path);
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(url->absoluteString(), expected);
        // Unescaping the path as raw bytes must give back the lexically normalised input path.
        EXPECT_EQ(URL::percentUnescape(url->path(), URL::Decoding::Bytes), std::filesystem::path(path).lexically_normal().string());
    }
    auto relative = URL::fileURLWithPath("clips/yeah.wav");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->host(), "");
    // A relative path is joined to the current directory; path() is compared with the raw joined
    // string, so this holds only when the working directory needs no escaping.
    EXPECT_EQ(relative->path(), (std::filesystem::current_path() / "clips/yeah.wav").string());
    // An empty path gives no URL.
    EXPECT_FALSE(URL::fileURLWithPath(""));
}

// Addresses as a web engine hands them over: what the strict parser refuses
// in the path, query or fragment is escaped, not refused; what is no address
// stays refused.
TEST(URLTest, LenientParsingEscapesWhatTheEngineLeavesRaw)
{
    struct Case {
        const char* input;
        const char* expected;  // nullptr: refused
    };
    // Characters the strict parser refuses in path, query or fragment are escaped; a '%' not
    // followed by two hex digits becomes "%25" while a valid "%41" is kept; a second '#' is
    // escaped; outer spaces are trimmed and tabs or newlines inside are dropped. Bad schemes,
    // hosts, ports and relative text stay refused.
    const Case cases[] = {
        {"http://www.demo.test/a|b", "http://www.demo.test/a%7Cb"},
        {"http://www.demo.test/?q=a^b", "http://www.demo.test/?q=a%5Eb"},
        {"http://www.demo.test/{x}?{y}#{z}", "http://www.demo.test/%7Bx%7D?%7By%7D#%7Bz%7D"},
        {"http://www.demo.test/100%", "http://www.demo.test/100%25"},
        {"http://www.demo.test/%zz%41", "http://www.demo.test/%25zz%41"},
        {"http://www.demo.test/a b\"<>`", "http://www.demo.test/a%20b%22%3C%3E%60"},
        {"http://www.demo.test/#a#b", "http://www.demo.test/#a%23b"},
        {"http://www.demo.test/caf\xC3\xA9", "http://www.demo.test/caf%C3%A9"},
        {"  http://www.demo.test/a\tb\n ", "http://www.demo.test/ab"},
        {"javascript:alert('a b')", "javascript:alert('a%20b')"},
        {"tel:555 0123", "tel:555%200123"},
        {"http://www.demo.test/plain", "http://www.demo.test/plain"},
        // Still no address: a bad scheme, a bad host or port, nothing at all.
        {"", nullptr},
        {"no scheme here", nullptr},
        {"1http://x.test/", nullptr},
        {"http://exa mple.test/", nullptr},
        {"http://ex|ample.test/", nullptr},
        {"http://x.test:port/", nullptr},
        {"/relative|path", nullptr},
    };
    for (const auto& c : cases) {
        auto url = URL::parseLenient(c.input);
        // A null expectation means refusal, and continue skips the string check that needs a URL.
        if (!c.expected) {
            EXPECT_FALSE(url) << c.input;
            continue;
        }
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->absoluteString(), c.expected) << c.input;
    }
}
