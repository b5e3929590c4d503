#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <string>

namespace platform {

using OSStatus = int32_t;
using SystemSoundID = uint32_t;

// Status codes of the short-sound service. Zero is success; each failure has
// its own negative code so callers that only keep the status can tell them apart.
enum SystemSoundStatus : OSStatus {
    kSystemSoundNoError = 0,
    kSystemSoundUnspecifiedError = -1500,
    kSystemSoundFileNotFoundError = -1501,
    kSystemSoundUnsupportedFormatError = -1502,
    kSystemSoundUnknownSoundError = -1503,
    kSystemSoundTooLongError = -1504,
    kSystemSoundBadParameterError = -1505,
    kSystemSoundBusyError = -1506,
};

inline constexpr const char* kSystemSoundErrorDomain = "platform.SystemSoundErrorDomain";

// The status an error of this service carries; any other error is unspecified.
OSStatus systemSoundStatus(const Error& error);
Error systemSoundError(OSStatus status, std::string message);

}  // namespace platform
