#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Numbers as text for machines (files, queries, JSON, logs that tools read):
// always with a decimal point, whatever locale the process runs under.
class NumberText {
public:
    // As "%.<precision>f" writes in the C locale.
    static std::string fixed(double value, int precision);
    // The shortest text that reads back to the same double.
    static std::string shortest(double value);
    // The whole text as a decimal number (no white space, no hexadecimal);
    // out-of-range values read as the C library does (infinity or zero).
    static std::optional<double> parseDouble(std::string_view text);
    // The value of decimal text that from_chars found out of range.
    static double outOfRange(std::string_view text);
};

}  // namespace platform
