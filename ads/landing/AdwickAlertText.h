#pragma once

#include <string>
#include <string_view>

// Alert titles built from a localized format and text from a click response.
class AdwickAlertText {
public:
    // Longest argument shown whole, in bytes and in lines; a longer one is
    // cut at a character boundary (or at the line break that starts one line
    // too many) and ends with an ellipsis, so a hostile name can neither
    // stall text layout nor push the alert's buttons off the screen.
    static constexpr size_t maximumArgumentBytes = 256;
    static constexpr size_t maximumArgumentLines = 4;

    // The format with its first "%@" replaced by the argument.
    static std::string format(std::string_view localizedFormat, std::string_view argument);
};
