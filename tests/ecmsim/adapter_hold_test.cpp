#include "adapter_hold.h"

#include <gtest/gtest.h>

using namespace ecmsim;

namespace {

constexpr Nanos Latency = 16'000;

// Bytes 0, 1, ... arriving `every` apart from `start`.
void arriveRun(AdapterHold& a, std::size_t count, Nanos start, Nanos every, std::uint8_t first = 0)
{
    Bytes bytes;
    std::vector<Nanos> at;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(first + i));
        at.push_back(start + static_cast<Nanos>(i) * every);
    }
    a.arrive(bytes, at);
}

// What the program gets by `now`, taken as the server takes it.
Bytes handOn(AdapterHold& a, Nanos now)
{
    Bytes ready;
    a.collectReady(now, ready);
    a.consume(ready.size());
    return ready;
}

}  // namespace

TEST(AdapterHold, ShortRunWaitsForTheLatencyFromItsFirstByte)
{
    AdapterHold a(Latency);
    arriveRun(a, 6, 1000, 1000);  // an echo: 1000 .. 6000
    EXPECT_EQ(a.readyAt(), 1000 + Latency);
    EXPECT_TRUE(handOn(a, 1000 + Latency - 1).empty());
    EXPECT_EQ(handOn(a, 1000 + Latency).size(), 6u);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.readyAt(), Never);
}

TEST(AdapterHold, SixtyTwoBytesGoAtOnceAndTheRestStartsAPacketOfItsOwn)
{
    AdapterHold a(Latency);
    arriveRun(a, 70, 0, 100);  // the 62nd byte at 6100, well inside the latency
    EXPECT_EQ(a.readyAt(), 6100);
    Bytes first = handOn(a, 6100);
    ASSERT_EQ(first.size(), 62u);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 61);
    // Byte 62 arrived at 6200: its packet goes at 6200 + latency.
    EXPECT_EQ(a.readyAt(), 6200 + Latency);
    EXPECT_TRUE(handOn(a, 6200 + Latency - 1).empty());
    Bytes rest = handOn(a, 6200 + Latency);
    ASSERT_EQ(rest.size(), 8u);
    EXPECT_EQ(rest.front(), 62);
}

TEST(AdapterHold, LatePacketHoldsOnlyWhatHadArrivedWhenItWent)
{
    AdapterHold a(Latency);
    arriveRun(a, 3, 0, 10'000);  // 0, 10000, 20000: the third comes after the timer
    EXPECT_EQ(handOn(a, 30'000), (Bytes{0, 1})) << "looked at late, the packet went at 16000";
    EXPECT_EQ(a.readyAt(), 20'000 + Latency);
    arriveRun(a, 1, 40'000, 0, 3);
    // Looked at later still: two packets have gone by now, one byte each.
    EXPECT_EQ(handOn(a, 40'000 + Latency), (Bytes{2, 3}));
}

TEST(AdapterHold, BytesTheProgramDidNotTakeStayReady)
{
    AdapterHold a(Latency);
    arriveRun(a, 10, 0, 100);
    Bytes ready;
    a.collectReady(Latency, ready);
    ASSERT_EQ(ready.size(), 10u);
    a.consume(4);  // the terminal took four
    EXPECT_EQ(a.readyAt(), 400) << "the rest is due already";
    Bytes again;
    a.collectReady(Latency, again);
    EXPECT_EQ(again, (Bytes{4, 5, 6, 7, 8, 9}));
    a.clear();
    EXPECT_TRUE(a.empty());
}

TEST(AdapterHold, FullAtItsCapacity)
{
    AdapterHold a(Latency);
    arriveRun(a, AdapterHold::Capacity - 1, 0, 1);
    EXPECT_FALSE(a.full());
    arriveRun(a, 1, 1000, 1);
    EXPECT_TRUE(a.full());
}
