#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// The real program, headless, on a simulated clock: a tap on a button is
// heard in the audio it writes.
TEST(EndToEndTest, HeadlessTapOnAButtonIsHeard)
{
    testing_support::TemporaryDirectory directory;
    ASSERT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"),
        std::string_view("wait 0.5\ntap \"Fat\"\nwait 2\nscreenshot after\n")).isError());
    std::string output = directory.file("out");
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath() +
        "' --script '" + directory.file("script.txt") + "' --output '" + output + "' --audio 'disk:" + output + "/audio.wav' > '" + directory.file("stdout.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << platform::FileManager::readFile(directory.file("stdout.txt")).value();

    EXPECT_TRUE(std::filesystem::exists(output + "/001-after.png"));
    auto log = platform::FileManager::readFile(output + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_NE(log.value().find("headless: tap \"Fat\""), std::string::npos) << log.value();

    auto played = apptest::readAudio(output + "/audio.wav");
    auto clip = apptest::decodedClip(apptest::resourcesPath() + "/fat.wav");
    ASSERT_FALSE(clip.empty());
    // The finger comes up (and the button fires) a moment after 0.5 s.
    const size_t earliest = size_t(0.5 * apptest::sampleRate);
    const size_t latest = size_t(0.6 * apptest::sampleRate);
    ASSERT_GT(played.size(), latest + clip.size());
    size_t start = earliest;
    while (start <= latest && apptest::matchingFrames(played, start, clip) != clip.size())
        ++start;
    ASSERT_LE(start, latest) << "the clip is not in the written audio";
    for (size_t f = 0; f < start; ++f)
        ASSERT_EQ(played[f], 0.0f) << "sound before the tap at frame " << f;
}
