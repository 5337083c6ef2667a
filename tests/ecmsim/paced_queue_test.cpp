#include "paced_queue.h"

#include <gtest/gtest.h>

using namespace ecmsim;

namespace {

constexpr Nanos T = 100;  // one byte time
constexpr Nanos Lag = 1000;

// Writes everything due at `now`, as the loop does, and returns it.
Bytes writeAt(PacedQueue& q, Nanos now)
{
    Bytes due;
    q.collectDue(now, due);
    q.consume(due.size());
    return due;
}

}  // namespace

TEST(PacedQueue, BytesLeaveOneByteTimeApartFromTheirStart)
{
    PacedQueue q(T, Lag);
    q.push({1, 2, 3}, 1000);
    EXPECT_EQ(q.nextSlot(), 1000);
    EXPECT_EQ(writeAt(q, 999), Bytes{});
    EXPECT_EQ(writeAt(q, 1000), Bytes{1});
    EXPECT_EQ(q.nextSlot(), 1100);
    EXPECT_EQ(writeAt(q, 1199), Bytes{2});
    EXPECT_EQ(writeAt(q, 1200), Bytes{3});
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.lastEnd(), 1300);
    EXPECT_EQ(q.nextSlot(), Never);
}

TEST(PacedQueue, ReplyWaitsForTheEchoToEndPlusTheTurnaround)
{
    PacedQueue q(T, Lag);
    q.push({1, 2, 3, 4}, 1000);       // echo: slots 1000..1300, ends 1400
    q.push({9, 9}, 1000, 250);        // reply: 250 after the echo ends
    EXPECT_EQ(writeAt(q, 1400), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(q.nextSlot(), 1650);
    EXPECT_EQ(writeAt(q, 1649), Bytes{});
    EXPECT_EQ(writeAt(q, 1750), (Bytes{9, 9}));
}

TEST(PacedQueue, CollectingLateSpansSegmentsOnTheirOwnSchedule)
{
    PacedQueue q(T, Lag);
    q.push({1, 2}, 1000);
    q.push({3, 4}, 1000, 50);  // slots 1250, 1350
    EXPECT_EQ(writeAt(q, 1300), (Bytes{1, 2, 3}));
    EXPECT_EQ(q.nextSlot(), 1350);
}

TEST(PacedQueue, SegmentQueuedAfterAQuietSpellStartsWhenQueued)
{
    PacedQueue q(T, Lag);
    q.push({1}, 1000);
    writeAt(q, 1000);
    q.push({2}, 5000, 20);
    EXPECT_EQ(q.nextSlot(), 5020);
}

TEST(PacedQueue, ChunksQueuedAheadFollowWithoutDrift)
{
    // A stream that tops up while earlier bytes are in flight: wake-ups that
    // come late by less than the lag limit never move the schedule.
    PacedQueue q(T, Lag);
    Nanos now = 0;
    std::size_t written = 0;
    q.push(Bytes(10, 0), now);
    for (int round = 0; round < 100; ++round) {
        if (q.size() < 10)
            q.push(Bytes(10, 0), now);
        now = q.nextSlot() + 37;  // every wake-up a little late
        written += writeAt(q, now).size();
    }
    EXPECT_EQ(q.nextSlot(), static_cast<Nanos>(written) * T);
}

TEST(PacedQueue, WriterHeldUpBeyondTheLagLimitResumesAtTheWireRate)
{
    PacedQueue q(T, Lag);
    q.push(Bytes(50, 7), 0);
    EXPECT_EQ(writeAt(q, 0).size(), 1u);
    // 5000 late: no burst of 50 bytes, the schedule moves instead.
    EXPECT_EQ(writeAt(q, 5100).size(), 1u);
    EXPECT_EQ(q.nextSlot(), 5200);
    // Late by less than the limit: what is due goes at once.
    EXPECT_EQ(writeAt(q, 5200 + 5 * T).size(), 6u);
}

TEST(PacedQueue, PartialWriteKeepsTheRestDue)
{
    PacedQueue q(T, Lag);
    q.push({1, 2, 3}, 0);
    Bytes due;
    q.collectDue(250, due);
    ASSERT_EQ(due, (Bytes{1, 2, 3}));
    q.consume(1);
    due.clear();
    q.collectDue(250, due);
    EXPECT_EQ(due, (Bytes{2, 3}));
    EXPECT_EQ(q.size(), 2u);
}

TEST(PacedQueue, ClearDropsBytesButKeepsTheLastEnd)
{
    PacedQueue q(T, Lag);
    q.push({1, 2, 3}, 0);
    writeAt(q, 0);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(q.lastEnd(), 100);
    q.push({4}, 10);
    EXPECT_EQ(q.nextSlot(), 100);
}

TEST(PacedQueue, PlannedEndAndCountsTellWhenAQueuedByteHasLeft)
{
    PacedQueue q(T, Lag);
    EXPECT_EQ(q.plannedEnd(), 0);
    q.push({1, 2}, 1000);       // slots 1000, 1100
    q.push({3}, 1000, 50);      // slot 1250
    EXPECT_EQ(q.plannedEnd(), 1350);
    EXPECT_EQ(q.entered(), 3u);
    const std::uint64_t third = q.entered();
    writeAt(q, 1100);
    EXPECT_EQ(q.left(), 2u);
    EXPECT_LT(q.left(), third) << "the third byte is still queued";
    EXPECT_EQ(q.plannedEnd(), 1350);
    q.clear();
    EXPECT_EQ(q.left(), third) << "cleared bytes have left the queue too";
    EXPECT_EQ(q.plannedEnd(), q.lastEnd());
}
