#include "sandbox/JSONText.h"

#include <cstdint>
#include <cstdio>

namespace sandbox {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0.
size_t utf8SequenceLength(std::string_view s, size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (length == 0 || i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

void appendUTF8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::string JSONText::quoted(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (size_t length = utf8SequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length - 1;
        } else {
            appendUTF8(out, c);
        }
    }
    return out + "\"";
}

std::optional<std::string> JSONText::stringMember(std::string_view json, std::string_view name)
{
    std::string key = quoted(name);
    for (size_t at = json.find(key); at != std::string_view::npos; at = json.find(key, at + 1)) {
        size_t i = at + key.size();
        while (i < json.size() && (json[i] == ' ' || json[i] == '\n' || json[i] == '\r' || json[i] == '\t'))
            ++i;
        if (i >= json.size() || json[i] != ':')
            continue;
        ++i;
        while (i < json.size() && (json[i] == ' ' || json[i] == '\n' || json[i] == '\r' || json[i] == '\t'))
            ++i;
        if (i >= json.size() || json[i] != '"')
            return std::nullopt;
        std::string value;
        for (++i; i < json.size(); ++i) {
            char c = json[i];
            if (c == '"')
                return value;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (++i >= json.size())
                return std::nullopt;
            switch (json[i]) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case '/': value += '/'; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'u': {
                if (i + 4 >= json.size())
                    return std::nullopt;
                unsigned codePoint = 0;
                if (std::sscanf(std::string(json.substr(i + 1, 4)).c_str(), "%4x", &codePoint) != 1)
                    return std::nullopt;
                appendUTF8(value, codePoint);
                i += 4;
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace sandbox
