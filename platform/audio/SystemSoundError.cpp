/*
 * Wraps this service's status codes in errors and reads them back.
 */
#include "platform/audio/SystemSoundError.h"

namespace platform {

OSStatus systemSoundStatus(const Error& error)
{
    // Other domains and non-negative codes become unspecified.
    if (error.domain() != kSystemSoundErrorDomain || error.code() >= 0)
        return kSystemSoundUnspecifiedError;
    return error.code();
}

Error systemSoundError(OSStatus status, std::string message)
{
    return Error(kSystemSoundErrorDomain, status, std::move(message));
}

}  // namespace platform
