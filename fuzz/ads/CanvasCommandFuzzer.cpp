// Whatever a canvas page puts in a command address, decoding its query
// neither crashes nor yields a key that is empty or not ASCII, and whatever
// an ad's title holds, the script literal made of it stays one plain-ASCII
// literal that cannot end a script element.

#include "ads/landing/AdwickCanvasWebView.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : AdwickCanvasWebView::dictionaryWithQueryString(text)) {
        if (key.empty())
            std::abort();
        for (std::string_view part : {std::string_view(key), std::string_view(value)}) {
            for (char c : part) {
                if (static_cast<unsigned char>(c) >= 0x80)
                    std::abort();
            }
        }
    }
    std::string literal = platform::WebView::javaScriptStringLiteral(text);
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        std::abort();
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(literal[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\'')
            std::abort();
        // A backslash only ever starts a \uXXXX escape.
        if (c == '\\' && (i + 5 >= literal.size() || literal[i + 1] != 'u'))
            std::abort();
        if (c == '\\')
            i += 5;
    }
    return 0;
}
