/*
 * Tests SpscQueue, a bounded single-producer, single-consumer queue whose capacity is rounded up
 * from the requested size (3 becomes 4). Items come out in push order across wrap-around and
 * across two threads. push returns false when the queue is full, and the rejected item stays with
 * the caller.
 */
#include "platform/audio/SpscQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using platform::SpscQueue;

TEST(SpscQueueTest, KeepsOrderThroughWrapAroundAndRefusesWhenFull)
{
    SpscQueue<int> queue(3);
    // A request for 3 gives a capacity of 4.
    EXPECT_EQ(queue.capacity(), 4u);
    int value = 0;
    EXPECT_FALSE(queue.pop(value));
    int next = 0, expected = 0;
    // Each round fills the queue to 4 and takes only 3 out, leaving one behind. Over five rounds
    // the read and write positions wrap around the storage.
    for (int round = 0; round < 5; ++round) {
        while (queue.push(int(next)))
            ++next;
        EXPECT_EQ(queue.sizeApprox(), 4u);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(queue.pop(value));
            EXPECT_EQ(value, expected++);
        }
    }
}

TEST(SpscQueueTest, AFailedPushLeavesTheValueWithTheCaller)
{
    SpscQueue<std::unique_ptr<int>> queue(2);
    ASSERT_TRUE(queue.push(std::make_unique<int>(1)));
    ASSERT_TRUE(queue.push(std::make_unique<int>(2)));
    auto third = std::make_unique<int>(3);
    // A refused push of a move-only value must not consume it.
    EXPECT_FALSE(queue.push(std::move(third)));
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, 3);
}

TEST(SpscQueueTest, HandsEveryItemAcrossThreadsInOrder)
{
    constexpr uint64_t count = 20000;
    // A queue of 16 slots under 20000 items keeps running full and empty, so both the full path
    // and the empty path are exercised concurrently.
    SpscQueue<uint64_t> queue(16);
    std::thread producer([&] {
        for (uint64_t i = 0; i < count;) {
            if (queue.push(uint64_t(i)))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uint64_t expected = 0, value = 0, outOfOrder = 0;
    while (expected < count) {
        if (queue.pop(value))
            outOfOrder += value != expected++;
        else
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0u);
}
