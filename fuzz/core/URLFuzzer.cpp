// Addresses come from ad responses and web pages: parsing (strict and as the
// engine hands them over), resolving against a base, escaping and
// unescaping must never crash, and an absolute string must parse back to the
// same address.

#include "platform/core/URL.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto base = platform::URL::parse("http://static.adwick.test/static/iphone/a/b?q=1#f");
    if (auto url = platform::URL::parse(text)) {
        std::string absolute = url->absoluteString();
        auto again = platform::URL::parse(absolute);
        if (!again || again->absoluteString() != absolute) {
            std::fprintf(stderr, "absolute string does not round-trip: %s\n", absolute.c_str());
            std::abort();
        }
    }
    // Whatever the lenient reading accepts is an address the strict parser
    // reads back as it is.
    if (auto lenient = platform::URL::parseLenient(text)) {
        std::string absolute = lenient->absoluteString();
        auto strict = platform::URL::parse(absolute);
        if (!strict || strict->absoluteString() != absolute) {
            std::fprintf(stderr, "lenient address is not strict: %s\n", absolute.c_str());
            std::abort();
        }
    }
    (void)base->resolve(text);
    std::string escaped = platform::URL::percentEscape(text, platform::URL::allowedInQueryComponent());
    auto unescaped = platform::URL::percentUnescape(escaped, platform::URL::Decoding::Bytes);
    if (!unescaped || *unescaped != text) {
        std::fprintf(stderr, "escaping does not round-trip\n");
        std::abort();
    }
    (void)platform::URL::percentUnescape(text);
    return 0;
}
