#include "platform/core/LiveObjectCounter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using platform::LiveObjectCounter;

namespace {

LiveObjectCounter widgets("test-widgets");

struct Widget {
    LiveObjectCounter::Instance live {widgets};
};

std::optional<long> listed(const std::string& name)
{
    for (const auto& [listedName, count] : LiveObjectCounter::all()) {
        if (listedName == name)
            return count;
    }
    return std::nullopt;
}

}  // namespace

// Construction, copies, moves (which copy the member) and destruction all
// count; the process list shows every counter, in name order.
TEST(LiveObjectCounterTest, CountsEveryWayAnObjectComesAndGoes)
{
    EXPECT_EQ(listed("test-widgets"), 0);
    {
        Widget a;
        Widget b = a;
        Widget c = std::move(b);
        EXPECT_EQ(widgets.count(), 3);
        c = a;
        EXPECT_EQ(widgets.count(), 3);
        auto heap = std::make_unique<Widget>();
        EXPECT_EQ(listed("test-widgets"), 4);
    }
    EXPECT_EQ(widgets.count(), 0);

    auto all = LiveObjectCounter::all();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

// Timers are counted by the platform itself: one that has fired and been
// dropped is gone from the count.
TEST(LiveObjectCounterTest, TimersCountThemselves)
{
    auto before = listed("timers");
    ASSERT_TRUE(before);
    {
        auto timer = platform::Timer::create(1, false, [](platform::Timer&) {});
        EXPECT_EQ(listed("timers"), *before + 1);
    }
    EXPECT_EQ(listed("timers"), *before);
}
