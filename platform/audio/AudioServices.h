#pragma once

#include "platform/audio/SystemSoundError.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>

namespace platform {

// The short-sound calls as applications make them, on the shared service.
// Each returns a status: kSystemSoundNoError or one of the negative codes of
// SystemSoundError.h.

// Registers the WAV or AIFF file at `path`. On success writes the new id to
// `outSoundID`; on failure writes 0 there (when it is not null).
OSStatus AudioServicesCreateSystemSoundID(const std::string& path, SystemSoundID* outSoundID);
OSStatus AudioServicesCreateSystemSoundID(const URL& fileURL, SystemSoundID* outSoundID);
// A resource look-up that found nothing gives no URL: that fails like a missing file.
OSStatus AudioServicesCreateSystemSoundID(const std::optional<URL>& fileURL, SystemSoundID* outSoundID);
// Starts the sound at once, over whatever is playing; never waits for it.
OSStatus AudioServicesPlaySystemSound(SystemSoundID soundID);
// Unregisters the sound; a play already under way finishes.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID);

}  // namespace platform
