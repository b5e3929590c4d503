#include "ads/landing/AdwickAlertText.h"

std::string AdwickAlertText::format(std::string_view localizedFormat, std::string_view argument)
{
    std::string shown(argument);
    if (shown.size() > maximumArgumentBytes) {
        size_t cut = maximumArgumentBytes;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown.resize(cut);
        shown += "\u2026";
    }
    std::string text(localizedFormat);
    if (size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, shown);
    return text;
}
