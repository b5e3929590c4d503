#include "ads/landing/AdwickAlertText.h"

#include "platform/core/UTF8.h"

std::string AdwickAlertText::format(std::string_view localizedFormat, std::string_view argument)
{
    std::string shown(platform::UTF8::prefix(argument, maximumArgumentBytes));
    if (shown.size() < argument.size())
        shown += "\u2026";
    std::string text(localizedFormat);
    if (size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, shown);
    return text;
}
