/*
 * Parses, resolves and escapes absolute URLs. parse() checks every byte against the writable set
 * and every escape, then split() cuts the text into scheme, authority, path, query and fragment,
 * and the authority is broken into user, host and port. parseLenient() cleans and escapes a text
 * until parse() can take it. resolve() builds the target's text by RFC 3986 merging and
 * removeDotSegments() and hands it back to parse(), so every URL it returns has passed the same
 * checks. percentEscape() and percentUnescape() convert between bytes and %XX escapes.
 */
#include "platform/core/URL.h"

#include "platform/core/ASCII.h"
#include "platform/core/UTF8.h"

#include <charconv>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

// ASCII letters only, whatever the C locale says.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit; callers test for a negative result.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the high nibble, then the low one, in upper case: byte 0xE9 becomes "%E9".
void appendPercentEscaped(std::string& out, unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// Characters that may stand in a URL as written: RFC 3986's unreserved and
// reserved characters, and '%' as the start of an escape.
const URL::AllowedSet& writableInURL()
{
    // '%' is in the set so escapes get past parse()'s byte check, and escapesAreWellFormed() then
    // checks them. Space, controls and every byte of 0x80 or more stay out.
    static constexpr URL::AllowedSet set("-._~:/?#[]@!$&'()*+,;=%");
    return set;
}

// False for a '%' without two hex digits after it: "%4", "%G1" and a trailing "100%" all fail.
bool escapesAreWellFormed(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // i + 2 >= size means fewer than two bytes follow the '%'.
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
            return false;
        // Skips the two digits, so in "%2541" only the first '%' starts an escape.
        i += 2;
    }
    return true;
}

// A reference split by RFC 3986's generic syntax, before any validation.
struct Reference {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

Reference split(std::string_view text)
{
    Reference ref;
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        ref.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        ref.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    // colon > 0 refuses an empty scheme (":x"). A '/' before the colon means the colon is in a
    // path, so "a/b:c" has no scheme.
    if (auto colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
        auto candidate = text.substr(0, colon);
        if (candidate.find('/') == std::string_view::npos) {
            ref.scheme = candidate;
            text = text.substr(colon + 1);
        }
    }
    // The authority runs to the next '/'; query and fragment are gone already. "//h" gives
    // authority "h" and an empty path.
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        auto slash = text.find('/');
        ref.authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    ref.path = text;
    return ref;
}

// A letter first, then letters, digits, '+', '-' or '.'; "1http" and "" are refused.
bool isValidScheme(std::string_view scheme)
{
    if (scheme.empty() || !isAlpha(scheme[0]))
        return false;
    for (char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view input)
{
    // Each pass moves one segment into output or drops dots from input. "/a/b/../c/./d": "/a" and
    // "/b" go out, "/../" cuts "/b" from output, "/c" goes out, "/./" leaves "/d", result
    // "/a/c/d".
    std::string output;
    while (!input.empty()) {
        // Leading "../" and "./" appear only in relative paths and are dropped.
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Removing two bytes keeps the slash: "/./x" leaves "/x".
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." becomes "/" so a trailing slash is kept. Output loses its last segment with
            // its slash; if output holds no slash it is emptied.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto lastSlash = output.rfind('/');
            output.erase(lastSlash == std::string::npos ? 0 : lastSlash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A segment carries its leading '/', so the search for its end starts after it.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos)
                next = input.size();
            output.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
    return output;
}

}  // namespace

const URL::AllowedSet& URL::allowedInURL()
{
    // '%' and '#' are not in this set, so an already escaped text has its '%' escaped again as
    // "%25".
    static constexpr AllowedSet set("-_.!~*'();/?:@&=+$,");
    return set;
}

std::optional<URL> URL::fileURLWithPath(std::string_view path)
{
    // A NUL byte cannot stand in a file system path, so it is refused with the empty path.
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing.
    auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return std::nullopt;
    // The characters of a path segment, and the separators.
    static constexpr AllowedSet pathCharacters("-._~!$&'()*+,;=:@/");
    return parse("file://" + percentEscape(absolute.lexically_normal().string(), pathCharacters));
}

const URL::AllowedSet& URL::allowedInQueryComponent()
{
    // Only letters, digits and "-._~" stay, so '&', '=', '+' and '/' in a key or value are
    // escaped.
    static constexpr AllowedSet set("-._~");
    return set;
}

std::optional<URL> URL::parse(std::string_view text)
{
    const auto& writable = writableInURL();
    for (char c : text) {
        // Any byte outside the writable set, such as a space or any byte of 0x80 or more, fails
        // the whole text.
        if (!writable.contains(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    if (!escapesAreWellFormed(text))
        return std::nullopt;

    Reference ref = split(text);
    // A text with no scheme is a relative reference, which parse() refuses.
    if (!ref.scheme || !isValidScheme(*ref.scheme))
        return std::nullopt;
    // split() cut at the first '#', so a '#' left in the fragment means the text had two.
    if (ref.fragment && ref.fragment->find('#') != std::string_view::npos)
        return std::nullopt;

    URL url;
    url.scheme_ = std::string(*ref.scheme);
    if (ref.authority) {
        url.hasAuthority_ = true;
        std::string_view authority = *ref.authority;
        // The last '@' ends the user info, so "a@b@host" gives user "a@b" and host "host".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.user_ = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view hostPart = authority;
        std::optional<std::string_view> portPart;
        // A bracketed host keeps its colons; whatever follows ']' must be ':' and a port.
        // "[::1]:8080" gives host "[::1]" and port 8080.
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            hostPart = authority.substr(0, close + 1);
            auto rest = authority.substr(close + 1);
            if (!rest.empty()) {
                if (rest[0] != ':')
                    return std::nullopt;
                portPart = rest.substr(1);
            }
        } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            hostPart = authority.substr(0, colon);
            portPart = authority.substr(colon + 1);
        }
        // Outside brackets a host holds no ':' (it would read back as a port).
        if (!hostPart.starts_with('[') && hostPart.find_first_of("[]:") != std::string_view::npos)
            return std::nullopt;
        url.host_ = std::string(hostPart);
        // An empty port ("h:") leaves port_ unset.
        if (portPart && !portPart->empty()) {
            int port = 0;
            auto [end, error] = std::from_chars(portPart->data(), portPart->data() + portPart->size(), port);
            // from_chars accepts a leading '-', so the first-digit check refuses "-0". The whole
            // text must be consumed ("80x" fails), and the value must lie in 0..65535.
            if (error != std::errc() || end != portPart->data() + portPart->size() || port < 0 || port > 65535
                || !isDigit((*portPart)[0]))
                return std::nullopt;
            url.port_ = port;
        }
    }
    url.path_ = std::string(ref.path);
    if (ref.query)
        url.query_ = std::string(*ref.query);
    if (ref.fragment)
        url.fragment_ = std::string(*ref.fragment);
    return url;
}

std::optional<URL> URL::parseLenient(std::string_view text)
{
    // Every byte up to 0x20 counts: space and all C0 controls.
    auto isControlOrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isControlOrSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControlOrSpace(text.back()))
        text.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(text.size());
    // Tabs and line breaks go from anywhere, even inside the scheme or host.
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    }
    // A text parse() already takes is returned as it is, with nothing escaped.
    if (auto strict = parse(cleaned))
        return strict;

    size_t colon = cleaned.find(':');
    // The scheme must still be valid, so "not a url" fails here.
    if (colon == std::string::npos || !isValidScheme(std::string_view(cleaned).substr(0, colon)))
        return std::nullopt;
    size_t rest = colon + 1;
    if (std::string_view(cleaned).substr(rest).starts_with("//"))
        rest = std::min(cleaned.find_first_of("/?#", rest + 2), cleaned.size());
    std::string written = cleaned.substr(0, rest);
    const auto& writable = writableInURL();
    bool inFragment = false;
    for (size_t i = rest; i < cleaned.size(); ++i) {
        auto byte = static_cast<unsigned char>(cleaned[i]);
        bool keep = writable.contains(byte);
        if (byte == '%')
            keep = i + 2 < cleaned.size() && hexValue(cleaned[i + 1]) >= 0 && hexValue(cleaned[i + 2]) >= 0;
        else if (byte == '#')
            keep = !std::exchange(inFragment, true);
        if (keep)
            written += static_cast<char>(byte);
        else
            appendPercentEscaped(written, byte);
    }
    // parse() applies its checks to the rewritten text, so a bad authority or port still fails.
    return parse(written);
}

std::optional<URL> URL::resolve(std::string_view reference) const
{
    // Follows RFC 3986's resolution: an absolute reference stands on its own, otherwise the base
    // supplies the scheme and, as needed, authority, path and query.
    Reference ref = split(reference);
    if (ref.scheme) {
        if (!isValidScheme(*ref.scheme))
            return std::nullopt;
        std::string target(*ref.scheme);
        target += ':';
        // The original text after the scheme's colon is used, query and fragment included, since
        // split() only gives views into it.
        target += reference.substr(ref.scheme->size() + 1);
        // An absolute reference still has its dot segments removed.
        auto absolute = parse(target);
        if (!absolute)
            return std::nullopt;
        absolute->path_ = removeDotSegments(absolute->path_);
        return absolute;
    }

    // The target is built as text and checked by parse() at the end.
    std::string result = scheme_ + ":";
    std::string path;
    std::optional<std::string_view> query;
    // A reference such as "//other/x" takes its own authority and path, and the base query is not
    // carried over.
    if (ref.authority) {
        result += "//";
        result += *ref.authority;
        path = removeDotSegments(ref.path);
        query = ref.query;
    } else {
        if (hasAuthority_)
            result += "//" + authority();
        if (ref.path.empty()) {
            path = path_;
            if (ref.query)
                query = ref.query;
            else if (query_)
                query = *query_;
        } else {
            if (ref.path.starts_with('/')) {
                path = removeDotSegments(ref.path);
            } else {
                std::string merged;
                if (hasAuthority_ && path_.empty()) {
                    merged = "/";
                } else {
                    // Otherwise the base path up to its last '/' is kept: base "/a/b" with "../c"
                    // merges to "/a/../c" and ends as "/c". A base path with no '/' contributes
                    // nothing.
                    auto lastSlash = path_.rfind('/');
                    if (lastSlash != std::string::npos)
                        merged = path_.substr(0, lastSlash + 1);
                }
                merged += ref.path;
                path = removeDotSegments(merged);
            }
            query = ref.query;
        }
    }
    result += path;
    if (query) {
        result += '?';
        result += *query;
    }
    // The fragment comes only from the reference; the base's fragment is never carried over.
    if (ref.fragment) {
        result += '#';
        result += *ref.fragment;
    }
    // A reference holding a byte parse() refuses, such as a space, makes the resolution fail.
    return parse(result);
}

// Each byte outside allowed is written as %XX: "a b&c" with allowedInQueryComponent() gives
// "a%20b%26c".
std::string URL::percentEscape(std::string_view text, const AllowedSet& allowed)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (allowed.contains(byte))
            result += c;
        else
            appendPercentEscaped(result, byte);
    }
    return result;
}

std::optional<std::string> URL::percentUnescape(std::string_view text, Decoding decoding)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // An escape cut short at the end of the text ("%4") fails the whole text.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        int byte = high * 16 + low;
        // ASCII decoding fails as soon as an escape decodes to 0x80 or more.
        if (decoding == Decoding::ASCII && byte >= 0x80)
            return std::nullopt;
        result += static_cast<char>(byte);
        i += 2;
    }
    // UTF-8 is checked on the whole result, so a character spread over escapes, as "%C3%A9", is
    // accepted.
    if (decoding == Decoding::UTF8 && !UTF8::isValid(result))
        return std::nullopt;
    // Bytes of 0x80 or more that were never escaped are refused here too.
    if (decoding == Decoding::ASCII) {
        for (char c : result) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
        }
    }
    return result;
}

std::optional<int> URL::effectivePort() const
{
    // An explicit port wins even when it is the scheme's usual one.
    if (port_)
        return port_;
    // The scheme is compared ignoring case, so "HTTP" also gives 80.
    if (ASCII::equalIgnoringCase(scheme_, "http"))
        return 80;
    if (ASCII::equalIgnoringCase(scheme_, "https"))
        return 443;
    return std::nullopt;
}

bool URL::isHTTP() const
{
    return ASCII::equalIgnoringCase(scheme_, "http") || ASCII::equalIgnoringCase(scheme_, "https");
}

std::string URL::authority() const
{
    std::string text;
    // An empty user still writes '@', so "@h" reads back as it was written.
    if (user_)
        text += *user_ + "@";
    text += host_;
    if (port_)
        text += ":" + std::to_string(*port_);
    return text;
}

std::string URL::absoluteString() const
{
    std::string text = scheme_ + ":";
    if (hasAuthority_)
        text += "//" + authority();
    text += path_;
    if (query_)
        text += "?" + *query_;
    if (fragment_)
        text += "#" + *fragment_;
    return text;
}

URL URL::withScheme(std::string scheme) const
{
    URL copy = *this;
    // The new scheme is stored as given; isValidScheme() is not applied.
    copy.scheme_ = std::move(scheme);
    return copy;
}

URL URL::withoutFragment() const
{
    URL copy = *this;
    // The fragment is removed, not emptied: "x#" becomes "x". operator== compares
    // absoluteString(), so the two differ.
    copy.fragment_.reset();
    return copy;
}

}  // namespace platform
