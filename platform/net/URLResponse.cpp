/*
 * Derives two values from the response head: the declared body length, parsed from Content-Length,
 * and the bare media type, taken from Content-Type.
 */
#include "platform/net/URLResponse.h"

#include "platform/core/ASCII.h"

#include <charconv>

namespace platform {

URLResponse::URLResponse(URL url, int statusCode, HTTPHeaders headers)
    : url_(std::move(url))
    , statusCode_(statusCode)
    , headers_(std::move(headers))
{
}

int64_t URLResponse::expectedContentLength() const
{
    auto text = headers_.value("Content-Length");
    if (!text)
        return -1;
    int64_t length = -1;
    // from_chars skips no whitespace and takes no plus sign, and the whole text must be used, so "
    // 12", "+12" and "12abc" all give -1. "-5" parses but fails the sign check, and a value too
    // large for int64_t fails too.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (error != std::errc() || end != text->data() + text->size() || length < 0)
        return -1;
    return length;
}

std::string URLResponse::mimeType() const
{
    auto type = headers_.value("Content-Type").value_or("");
    // "text/HTML ; charset=utf-8" is cut to "text/HTML " at the first semicolon; the loop then
    // drops spaces and tabs and lowers letters, giving "text/html".
    type = type.substr(0, type.find(';'));
    std::string result;
    for (char c : type) {
        if (c != ' ' && c != '\t')
            result += ASCII::lower(c);
    }
    return result;
}

}  // namespace platform
