/*
 * Keeps header fields as an ordered list of name/value pairs, matched without regard to case by
 * linear search. set overwrites the first match, add always appends, remove drops every match, and
 * value returns the first match. parse splits raw text on LF and adds each field, so duplicate
 * names are kept.
 */
#include "platform/net/HTTPHeaders.h"

#include "platform/core/ASCII.h"

#include <algorithm>

namespace platform {

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b)
{
    return ASCII::equalIgnoringCase(a, b);
}

std::string_view HTTPHeaders::trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Strips a trailing CR here, which is how CRLF-ended lines from parse lose their carriage
    // return.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

HTTPHeaders HTTPHeaders::parse(std::string_view lines)
{
    HTTPHeaders headers;
    while (!lines.empty()) {
        auto end = lines.find('\n');
        auto line = lines.substr(0, end);
        // When there is no newline, end is npos and npos + 1 wraps to 0, which would loop forever;
        // taking the whole size ends the loop instead.
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        // Splits at the first colon only, so "Host: a:80" gives the name Host and the value a:80.
        if (auto colon = line.find(':'); colon != std::string_view::npos)
            headers.add(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return headers;
}

void HTTPHeaders::set(std::string_view name, std::string_view value)
{
    for (auto& field : fields_) {
        if (namesEqual(field.first, name)) {
            field.second = std::string(value);
            return;
        }
    }
    add(name, value);
}

void HTTPHeaders::add(std::string_view name, std::string_view value)
{
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name)
{
    std::erase_if(fields_, [&](const Field& field) { return namesEqual(field.first, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const
{
    for (const auto& field : fields_) {
        if (namesEqual(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

}  // namespace platform
