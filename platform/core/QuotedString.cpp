/*
 * Writes text in double quotes. Quote, backslash, newline, carriage return and tab get short
 * escapes, and other bytes below 0x20 get an escape in the chosen style.
 */
#include "platform/core/QuotedString.h"

#include <cstdio>

namespace platform {

void QuotedString::append(std::string& out, std::string_view text, ControlEscape style)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, style == ControlEscape::Unicode ? "\\u%04x" : "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace platform
