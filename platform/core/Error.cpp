/*
 * Formats an Error as text: the message alone when one is set, otherwise a generic sentence naming
 * the domain and the code.
 */
#include "platform/core/Error.h"

namespace platform {

std::string Error::localizedDescription() const
{
    if (message_)
        return *message_;
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string Error::description() const
{
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_);
    if (message_)
        text += " \"" + *message_ + "\"";
    return text;
}

}  // namespace platform
