#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace platform {

// Rules of protocol text (schemes, host names, header names, MIME types,
// numbers in queries and files), which are ASCII whatever the locale.
class ASCII {
public:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

    static std::string lowercased(std::string_view text)
    {
        std::string result(text);
        for (char& c : result)
            c = lower(c);
        return result;
    }

    static bool equalIgnoringCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    }

    // What printf's "%.Nf" writes in the C locale, under any locale.
    static std::string fixed(double value, int decimals = 6)
    {
        char text[400];
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
    }
};

}  // namespace platform
