#pragma once

#include <string>
#include <string_view>

// Alert titles built from a localized format and text from a click response.
class AdwickAlertText {
public:
    // Longest argument shown whole; a longer one is cut at a character
    // boundary and ends with an ellipsis, so a hostile name cannot stall
    // text layout.
    static constexpr size_t maximumArgumentBytes = 256;

    // The format with its first "%@" replaced by the argument.
    static std::string format(std::string_view localizedFormat, std::string_view argument);
};
