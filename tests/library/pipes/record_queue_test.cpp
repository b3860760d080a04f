// SPDX-License-Identifier: MIT
// The record queue alone: boundary cases, a property test against std::deque, and a
// producer/consumer stress run (meant for the ThreadSanitizer build).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <thread>

#include "library/pipes/record_queue.h"

namespace {

using queue = zq::record_queue<uintptr_t>;

// Capacity 3 admits two records: 1 and 2 go in, 3 is refused, and popping 1 makes room for 4. The
// pops must then give 1, 2, 4.
TEST(RecordQueue, HoldsOneRecordLessThanItsCapacity) {
    queue q(3);
    ASSERT_TRUE(q.valid());
    EXPECT_TRUE(q.push(1));
    EXPECT_TRUE(q.push(2));
    EXPECT_FALSE(q.push(3));
    EXPECT_EQ(q.sizeEstimate(), 2u);
    uintptr_t out = 0;
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(out, 1u);
    EXPECT_TRUE(q.push(4));
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(out, 2u);
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(out, 4u) << "the refused record must not have been stored";
    EXPECT_TRUE(q.isEmpty());
}

// Popping an empty queue reports false and leaves the caller's variable at 77; front() answers
// null, so callers have to test it before reading through it.
TEST(RecordQueue, EmptyQueueLeavesOutputAndFrontAlone) {
    queue q(2);
    uintptr_t out = 77;
    EXPECT_FALSE(q.pop(out));
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(q.front(), nullptr);
    EXPECT_TRUE(q.isEmpty());
}

// With capacity 5 the indices run from 0 to 4, and three pushes from index 3 go 3, 4, 0 and leave
// the write index at 1. The plain difference 1 - 3 is negative; counting across the wrap gives 1 -
// 3 + 5 = 3.
TEST(RecordQueue, SizeEstimateCountsAcrossTheWrap) {
    queue q(5);
    uintptr_t out = 0;
    // Read index 3, write index 3 ...
    for (uintptr_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.push(i));
        ASSERT_TRUE(q.pop(out));
    }
    // ... then three pushes move the write index to 1, below the read index.
    for (uintptr_t i = 10; i < 13; ++i)
        ASSERT_TRUE(q.push(i));
    EXPECT_EQ(q.sizeEstimate(), 3u);
    ASSERT_NE(q.front(), nullptr);
    EXPECT_EQ(*q.front(), 10u);
    // Discards 10 without handing it out, so the next pop yields 11.
    q.dropFront();
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(out, 11u);
}

TEST(RecordQueue, StaysFirstInFirstOutOverManyWraps) {
    queue q(4);
    // One record at a time through 4 slots: 20 pushes take the indices round five times.
    for (uintptr_t i = 0; i < 4 * 5; ++i) {
        ASSERT_TRUE(q.push(i));
        uintptr_t out = 0;
        ASSERT_TRUE(q.pop(out));
        EXPECT_EQ(out, i);
    }
}

// Random pushes, pops, front/dropFront against a bounded std::deque.
TEST(RecordQueue, BehavesLikeABoundedReferenceQueue) {
    // A fixed seed makes a failing sequence repeat on the next run.
    std::mt19937 random(12345);
    for (uint32_t capacity : {2u, 3u, 7u, 64u}) {
        queue q(capacity);
        std::deque<uintptr_t> reference;
        uintptr_t next = 1;
        for (int step = 0; step < 20000; ++step) {
            // Two of the four outcomes push and two remove, so the fill level drifts both ways and
            // reaches the full and the empty queue.
            switch (random() % 4) {
            case 0:
            case 1: {
                const bool pushed = q.push(next);
                // Compared before the reference grows: with capacity 7 a push succeeds at sizes 0
                // to 5 and is refused at 6.
                EXPECT_EQ(pushed, reference.size() < capacity - 1) << "capacity " << capacity;
                if (pushed)
                    reference.push_back(next);
                // Advances after a refusal too, so a refused record that was stored after all
                // would show up as a wrong value later.
                ++next;
                break;
            }
            case 2: {
                uintptr_t out = 0;
                const bool popped = q.pop(out);
                // Must be an ASSERT: the lines below take the front of the reference, which is
                // undefined when it is empty.
                ASSERT_EQ(popped, !reference.empty());
                if (popped) {
                    EXPECT_EQ(out, reference.front());
                    reference.pop_front();
                }
                break;
            }
            default: {
                uintptr_t *front = q.front();
                ASSERT_EQ(front == nullptr, reference.empty());
                if (front != nullptr) {
                    EXPECT_EQ(*front, reference.front());
                    q.dropFront();
                    reference.pop_front();
                }
            }
            }
            ASSERT_EQ(q.sizeEstimate(), reference.size());
            ASSERT_EQ(q.isEmpty(), reference.empty());
        }
    }
}

// One producer and one consumer hammer a small queue; every record arrives once, in order.
TEST(RecordQueue, TwoThreadsPassEveryRecordInOrder) {
    constexpr uintptr_t count = 200000;
    queue q(8);
    std::thread producer([&] {
        for (uintptr_t i = 1; i <= count;) {
            // A refused record is offered again, so the producer skips no number when the queue is
            // full.
            if (q.push(i))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uintptr_t expected = 1;
    // Kept in a flag, because a failing ASSERT in the loop would return while the producer is
    // still joinable, and destroying such a thread ends the process.
    bool in_order = true;
    while (expected <= count) {
        uintptr_t out = 0;
        if (q.pop(out)) {
            in_order = in_order && out == expected;
            ++expected;
        } else {
            (void)q.sizeEstimate(); // any thread may ask
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(in_order);
    // A record delivered twice would show as out of order above, or be left over here.
    EXPECT_TRUE(q.isEmpty());
}

} // namespace
