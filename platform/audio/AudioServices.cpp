/*
 * Adapts the short-sound calls to the shared SystemSoundService: each call forwards its argument
 * and turns the returned result into an OSStatus. Create calls clear the caller's id before
 * trying, so it stays 0 on failure.
 */
#include "platform/audio/AudioServices.h"

#include "platform/audio/SystemSoundService.h"

namespace platform {

namespace {

OSStatus statusOf(const ErrorOrVoid& result)
{
    return result.isError() ? systemSoundStatus(result.error()) : kSystemSoundNoError;
}

template<typename Location>
OSStatus createSystemSound(const Location& location, SystemSoundID* outSoundID)
{
    // A null pointer is refused before any sound is created, so no id is registered that could not
    // be returned.
    if (!outSoundID)
        return kSystemSoundBadParameterError;
    *outSoundID = 0;
    auto id = SystemSoundService::shared().createSound(location);
    if (id.isError())
        return systemSoundStatus(id.error());
    *outSoundID = id.value();
    return kSystemSoundNoError;
}

}  // namespace

OSStatus AudioServicesCreateSystemSoundID(const std::string& path, SystemSoundID* outSoundID)
{
    return createSystemSound(path, outSoundID);
}

OSStatus AudioServicesCreateSystemSoundID(const URL& fileURL, SystemSoundID* outSoundID)
{
    return createSystemSound(fileURL, outSoundID);
}

OSStatus AudioServicesCreateSystemSoundID(const std::optional<URL>& fileURL, SystemSoundID* outSoundID)
{
    // With no URL there is nothing to pass to the service, so this fails before the service is
    // called.
    if (!fileURL) {
        if (outSoundID)
            *outSoundID = 0;
        return kSystemSoundFileNotFoundError;
    }
    return createSystemSound(*fileURL, outSoundID);
}

OSStatus AudioServicesPlaySystemSound(SystemSoundID soundID)
{
    return statusOf(SystemSoundService::shared().play(soundID));
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID)
{
    return statusOf(SystemSoundService::shared().dispose(soundID));
}

}  // namespace platform
