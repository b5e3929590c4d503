/*
 * Puts an argument into the first "%@" of a localized format after cutting it to at most 256 bytes
 * at a UTF-8 boundary and to at most four lines, appending an ellipsis whenever anything was cut.
 */
#include "ads/landing/AdwickAlertText.h"

#include "platform/core/UTF8.h"

std::string AdwickAlertText::format(std::string_view localizedFormat, std::string_view argument)
{
    std::string_view shown = platform::UTF8::prefix(argument, maximumArgumentBytes);
    size_t lines = 1;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\n' && shown[i] != '\r')
            continue;
        if (++lines > maximumArgumentLines) {
            shown = shown.substr(0, i);
            break;
        }
        // A "\r\n" pair counts as one line break, so Windows line ends are not counted twice.
        if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')
            ++i;
    }
    std::string text(localizedFormat);
    std::string replacement(shown);
    if (shown.size() < argument.size())
        replacement += "\u2026";
    if (size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, replacement);
    return text;
}
