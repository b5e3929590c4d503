/*
 * Checks the C-style AudioServices calls the way an application sees them, through the shared
 * service set up to write into a temporary WAV file. The first create call brings that service up,
 * after which its output reports 44100 Hz mono. Every failed create sets the caller's id to zero.
 * A null out-pointer is a bad parameter. Ids stay valid until disposed, after which both playing
 * and disposing them report an unknown sound.
 */
#include "platform/audio/AudioServices.h"

#include "platform/audio/SystemSoundService.h"
#include "tests/audio/AudioTestSupport.h"

using namespace platform;
using namespace audiotest;

TEST(AudioServicesTest, StatusCodesAndIdsAsApplicationsSeeThem)
{
    TemporaryDirectory directory;
    SystemSoundService::Configuration configuration;
    configuration.mode = SystemSoundService::Mode::Disk;
    configuration.diskPath = directory.file("shared.wav");
    ASSERT_FALSE(SystemSoundService::configureShared(configuration).isError());

    // Starting from 77 rather than zero shows that the call really wrote the id.
    SystemSoundID id = 77;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(resource("yeah.wav"), &id), kSystemSoundNoError);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(SystemSoundService::shared().output().description(), "WAV file " + configuration.diskPath + ", 44100 Hz, 1 channel");
    // Configuring comes before first use only.
    EXPECT_TRUE(SystemSoundService::configureShared(configuration).isError());

    // Preset to 77 so that a zero afterwards proves the failing call cleared the id.
    SystemSoundID failed = 77;
    // No such .aif exists among the resources, so this is a missing file.
    EXPECT_EQ(AudioServicesCreateSystemSoundID(resource("yeah.aif"), &failed), kSystemSoundFileNotFoundError);
    EXPECT_EQ(failed, 0u);
    failed = 77;
    // An absent URL counts as a missing file, not as a bad parameter.
    EXPECT_EQ(AudioServicesCreateSystemSoundID(std::optional<URL>(), &failed), kSystemSoundFileNotFoundError);
    EXPECT_EQ(failed, 0u);
    // The path here is valid, so only the null out-pointer can cause the error.
    EXPECT_EQ(AudioServicesCreateSystemSoundID(resource("yeah.wav"), nullptr), kSystemSoundBadParameterError);

    EXPECT_EQ(AudioServicesPlaySystemSound(id), kSystemSoundNoError);
    // Zero is never a sound id.
    EXPECT_EQ(AudioServicesPlaySystemSound(0), kSystemSoundUnknownSoundError);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kSystemSoundNoError);
    // Disposing twice is refused, and so is playing a disposed id (next line).
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), kSystemSoundUnknownSoundError);
    EXPECT_EQ(AudioServicesPlaySystemSound(id), kSystemSoundUnknownSoundError);
}
