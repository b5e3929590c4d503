#include "platform/net/HTTPHeaders.h"

#include <algorithm>

namespace platform {

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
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
