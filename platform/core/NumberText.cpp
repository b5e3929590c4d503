#include "platform/core/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {

std::string NumberText::fixed(double value, int precision)
{
    // Enough for the largest double written without an exponent.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

std::string NumberText::shortest(double value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

double NumberText::outOfRange(std::string_view text)
{
    // from_chars leaves the value alone when it is out of range; the C
    // library, in the C locale whatever the process's, says infinity or 0.
    static locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(text);
    return ::strtod_l(copy.c_str(), nullptr, c);
}

std::optional<double> NumberText::parseDouble(std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    double value = 0;
    auto result = std::from_chars(first, last, value);
    if (result.ptr != last || text.empty())
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range)
        return outOfRange(text);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

}  // namespace platform
