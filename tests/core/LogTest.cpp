#include "platform/core/Log.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LogTest, OneLinePerCallWithASystemLogTimestamp)
{
    std::string line = Log::formatLine(0.0, "tarnwick", 42, "Adwick: Did receive ad\nsecond");
    // "Jan  1 00:00:00 tarnwick[42] ..." in the local time zone.
    EXPECT_NE(line.find(" tarnwick[42] Adwick: Did receive ad second"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);

    std::vector<std::string> seen;
    Log::setObserver([&](std::string_view message) { seen.emplace_back(message); });
    Log::write("hello");
    Log::setObserver(nullptr);
    EXPECT_EQ(seen, std::vector<std::string> {"hello"});
}
