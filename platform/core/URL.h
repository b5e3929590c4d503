#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An absolute URL split into its components (RFC 3986 syntax). Components are
// kept as written: nothing is lower-cased or unescaped, so absoluteString()
// gives back the text that was parsed.
class URL {
public:
    // Bytes that percentEscape() leaves as they are; every other byte becomes
    // %XX with upper-case hexadecimal digits.
    class AllowedSet {
    public:
        constexpr AllowedSet() = default;
        constexpr AllowedSet(std::string_view extra, bool alphanumerics = true)
        {
            for (unsigned c = 0; c < 128; ++c) {
                bool isAlnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                allowed_[c] = alphanumerics && isAlnum;
            }
            for (char c : extra)
                allowed_[static_cast<unsigned char>(c)] = true;
        }
        constexpr bool contains(unsigned char c) const { return allowed_[c]; }

    private:
        std::array<bool, 256> allowed_ {};
    };

    // What RFC 2396 allows in a URL: alphanumerics, marks and the reserved
    // delimiters (; / ? : @ & = + $ ,). The escaping of form-style parameters
    // that leaves & and = alone, as the ad request's query does.
    static const AllowedSet& allowedInURL();
    // RFC 3986's unreserved characters only: safe for a query key or value
    // whatever it contains.
    static const AllowedSet& allowedInQueryComponent();

    enum class Decoding {
        Bytes,  // any byte may result
        UTF8,   // the result must be well-formed UTF-8
        ASCII,  // every decoded byte must be below 0x80
    };

    // Parses an absolute URL; nullopt for a relative reference, a bad scheme,
    // characters that may not appear in a URL, a broken escape or a bad port.
    static std::optional<URL> parse(std::string_view text);
    // Reads an address as a web engine hands it over: spaces and controls
    // around it and tabs and line breaks in it go, and in the path, query
    // and fragment every byte parse() refuses (such as '|', '^', '{', '}',
    // a space, non-ASCII) and every '%' that starts no escape is written
    // as an escape. The scheme and the authority stay as strict as parse()
    // has them, so what is not an address is still refused.
    static std::optional<URL> parseLenient(std::string_view text);

    // A "file" URL for a path: a relative path is taken from the current
    // directory, and every byte a path may hold but a URL's path may not
    // ("?", "#", "%", spaces, non-ASCII) is percent-escaped. nullopt for an
    // empty path.
    static std::optional<URL> fileURLWithPath(std::string_view path);

    static std::string percentEscape(std::string_view text, const AllowedSet& allowed);
    // Replaces each %XX by its byte. nullopt when an escape is malformed or the
    // result does not decode as `decoding` asks.
    static std::optional<std::string> percentUnescape(std::string_view text, Decoding decoding = Decoding::UTF8);

    // Resolves a reference (absolute or relative) against this URL as a base.
    std::optional<URL> resolve(std::string_view reference) const;

    const std::string& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    // The explicit port, else 80 for http and 443 for https, else nullopt.
    std::optional<int> effectivePort() const;
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isHTTP() const;  // http or https, any case

    std::string absoluteString() const;
    // The authority as written: [user@]host[:port].
    std::string authority() const;

    URL withScheme(std::string scheme) const;
    URL withoutFragment() const;

    bool operator==(const URL& other) const { return absoluteString() == other.absoluteString(); }

private:
    URL() = default;

    std::string scheme_;
    bool hasAuthority_ = false;
    std::optional<std::string> user_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace platform
