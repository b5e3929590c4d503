#include "AppTestEnvironment.h"

#include "platform/core/FileManager.h"
#include "TemporaryDirectory.h"

#include <cstdlib>
#include <ctime>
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

namespace {

struct HeadlessRun {
    int status;
    std::string output;  // standard output and error
};

HeadlessRun runHeadless(const testing_support::TemporaryDirectory& directory, const std::string& script, const std::string& extraOptions)
{
    EXPECT_FALSE(platform::FileManager::writeAtomically(directory.file("script.txt"), script).isError());
    std::string command = std::string("'") + TARNWICK_BINARY + "' --headless --virtual-time --bundle '" + apptest::resourcesPath()
        + "' --script '" + directory.file("script.txt") + "' --output '" + directory.file("out") + "' " + extraOptions + " > '"
        + directory.file("stdout.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return {status, platform::FileManager::readFile(directory.file("stdout.txt")).value()};
}

}  // namespace

// The summary names what this run wrote, and only that; a reused folder
// starts fresh; a log that cannot be written stops the run before it starts.
TEST(EndToEndTest, HeadlessSummaryIsTrueAndTheOutputFolderStartsFresh)
{
    testing_support::TemporaryDirectory directory;
    std::string out = directory.file("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/009-old.png", std::string_view("x")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/headless.log", std::string_view("an old line\n")).isError());
    ASSERT_FALSE(platform::FileManager::writeAtomically(out + "/notes.txt", std::string_view("mine")).isError());

    HeadlessRun run = runHeadless(directory, "screenshot one\n", "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 1 screenshot in " + out + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + out + "/headless.log\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Audio: no sound played"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/009-old.png"));
    EXPECT_TRUE(std::filesystem::exists(out + "/notes.txt"));
    auto log = platform::FileManager::readFile(out + "/headless.log");
    ASSERT_FALSE(log.isError());
    EXPECT_EQ(log.value().find("an old line"), std::string::npos);
    // Virtual time starts at the present: the log carries today's date.
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    char month[8];
    std::strftime(month, sizeof month, "%b", &today);
    EXPECT_EQ(log.value().rfind(month, 0), 0u) << log.value();

    // With --log elsewhere, the summary names that file.
    run = runHeadless(directory, "log \"x\"\n", "--log '" + directory.file("elsewhere.log") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Headless run: 0 screenshots in"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Log: " + directory.file("elsewhere.log") + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("headless.log"), std::string::npos) << run.output;

    run = runHeadless(directory, "screenshot never\n", "--log /nonexistent-directory/x.log");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("--log: cannot write the log /nonexistent-directory/x.log"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out + "/001-never.png"));
}
