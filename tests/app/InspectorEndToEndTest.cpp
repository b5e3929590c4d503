/*
 * Runs the program headless with --inspect pointed at events.jsonl, using a script that
 * screenshots the ad before, while and after the inspector panel is open. The file must end with a
 * newline. Each line must be valid UTF-8 and parse as a JSON object, and its "event" value is
 * collected; five kinds are required. The three screenshots are then compared byte for byte.
 */
#include "AppTestEnvironment.h"

#include "json/JSONDeserializer.h"
#include "platform/core/FileManager.h"
#include "platform/core/UTF8.h"
#include "SandboxScope.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// The real program with --inspect: the file holds the ad's events as whole
// JSON lines, the script opens the panel for a screenshot, and closing it
// leaves the screen as it was.
TEST(InspectorEndToEndTest, TheInspectFileAndThePanelOfARun)
{
    testing_support::SandboxScope sandbox;
    ASSERT_TRUE(sandbox.server().catalog().serveNext("01"));
    testing_support::TemporaryDirectory directory;
    int status = 0;
    std::string stream = directory.file("events.jsonl");
    std::string log = apptest::runHeadlessAgainstSandbox(sandbox, directory,
        "waitfor \"Adwick: Did receive ad\" 30\nwait 0.5\nsettle\nscreenshot before\ninspector open\nwait 0.1\n"
        "screenshot inspector\ninspector close\nwait 0.1\nscreenshot after\nquit\n",
        &status, "--inspect '" + stream + "'");
    ASSERT_EQ(status, 0) << log;

    auto text = platform::FileManager::readFile(stream);
    ASSERT_FALSE(text.isError());
    ASSERT_FALSE(text.value().empty());
    // A trailing newline shows that the last event was written in full.
    EXPECT_EQ(text.value().back(), '\n') << "whole lines only";
    std::set<std::string> kinds;
    std::istringstream lines(text.value());
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(platform::UTF8::isValid(line));
        auto event = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(line));
        ASSERT_TRUE(event) << line;
        kinds.insert(event->find("event")->string());
    }
    for (const char* kind : {"request", "response", "download", "state", "drawn"})
        EXPECT_TRUE(kinds.count(kind)) << kind;

    auto out = directory.file("out");
    // Screenshots land in out with a three-digit sequence number before the name, in script order.
    auto before = platform::FileManager::readFile(out + "/001-before.png");
    auto inspector = platform::FileManager::readFile(out + "/002-inspector.png");
    auto after = platform::FileManager::readFile(out + "/003-after.png");
    ASSERT_FALSE(before.isError() || inspector.isError() || after.isError());
    EXPECT_NE(before.value(), inspector.value()) << "the panel is on the screenshot";
    // Equal PNG bytes mean that closing the panel left every pixel as it was.
    EXPECT_EQ(before.value(), after.value()) << "closing the panel restores the screen";
}
