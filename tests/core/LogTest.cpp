/*
 * Checks Log's line format, escaping, observer and file output. formatLine takes the time, process
 * name, pid and message as arguments, so its output can be tested without the clock. write goes to
 * an observer set with setObserver or to a file set with setFile. Each test clears what it set,
 * with nullptr or "", so later tests are unaffected.
 */
#include "platform/core/Log.h"

#include "TemporaryDirectory.h"
#include "platform/core/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace platform;

TEST(LogTest, OneLinePerCallWithASystemLogTimestamp)
{
    // Time 0.0 is the epoch; the date in front depends on the local time zone, so only the text
    // after it is checked.
    std::string line = Log::formatLine(0.0, "tarnwick", 42, "Adwick: Did receive ad\nsecond");
    // "Jan  1 00:00:00 tarnwick[42] ..." in the local time zone.
    EXPECT_NE(line.find(" tarnwick[42] Adwick: Did receive ad\\nsecond"), std::string::npos) << line;
    // The message's newline is written as backslash-n, so one call stays one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);

    std::vector<std::string> seen;
    Log::setObserver([&](std::string_view message) { seen.emplace_back(message); });
    Log::write("hello");
    Log::setObserver(nullptr);
    EXPECT_EQ(seen, std::vector<std::string> {"hello"});
}

TEST(LogTest, ControlCharactersAndBytesThatAreNotUTF8AreEscaped)
{
    struct Case {
        std::string input;
        std::string written;
    };
    // Valid multi-byte UTF-8 passes through unchanged, while a sequence UTF-8 forbids and one cut
    // off at the end are escaped byte by byte; a backslash is not doubled.
    const Case cases[] = {
        {std::string("before\0after", 12), "before\\x00after"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"bell\a esc\x1B del\x7F", "bell\\x07 esc\\x1B del\\x7F"},
        {"caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x8E\xB5"},
        {"lone \xED\xB0\x80 cut \xC3", "lone \\xED\\xB0\\x80 cut \\xC3"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        std::string line = Log::formatLine(0.0, "tarnwick", 42, c.input);
        std::string prefix = "tarnwick[42] ";
        auto at = line.find(prefix);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(line.substr(at + prefix.size()), c.written) << "input " << c.input;
    }
}

TEST(LogTest, ANulDoesNotCutTheWrittenLineShort)
{
    testing_support::TemporaryDirectory directory;
    std::string path = directory.file("log.txt");
    Log::setFile(path);
    Log::write(std::string_view("first\0second\nthird", 18));
    Log::setFile("");
    auto read = FileManager::readFile(path);
    ASSERT_FALSE(read.isError());
    const std::string& written = read.value();
    EXPECT_NE(written.find("first\\x00second\\nthird\n"), std::string::npos) << written;
    // Only the line's terminating newline is real; the one inside the message was escaped.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}
