// Read and write time-outs on a pseudo-terminal.  Bounds are wide on purpose:
// a loaded machine may make a call late, never early, so lower bounds on the
// time taken are tight and upper bounds are generous.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "PortFixture.h"
#include "SystemError.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Feeds bytes to the master from another thread: `pieces` pieces of `size`
// bytes, `gapMs` apart, until done or stopped.
class Feeder {
public:
    Feeder(const Pty &pty, int pieces, int size, int gapMs, int firstDelayMs = 0)
        : thread_([=, &pty, this] {
              std::this_thread::sleep_for(std::chrono::milliseconds(firstDelayMs));
              for (int i = 0; i < pieces && !stop_; ++i) {
                  if (i > 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                  pty.Send(std::vector<unsigned char>(static_cast<std::size_t>(size), static_cast<unsigned char>(i)));
              }
          })
    {
    }
    ~Feeder()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TimeoutTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
    }
};

TEST_F(TimeoutTest, NothingArrivingEndsByTheTotalWithZeroAndNoFailure)
{
    ASSERT_EQ(scTimeOut(-1, 0, 0), -1);   // a failure on record, which must stay
    ASSERT_EQ(scTimeOut(0, 10, 100), 0);  // 10 * 5 + 100 = 150 ms
    unsigned char buf[5];
    auto start = Clock::now();
    EXPECT_EQ(scRead(buf, 5), 0);
    long long took = MsSince(start);
    EXPECT_GE(took, 149);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(errCode, 20009);
}

TEST_F(TimeoutTest, EndsByTheCountWhenAllHaveArrived)
{
    ASSERT_EQ(scTimeOut(1000, 100, 30000), 0);
    pty.Send({1, 2, 3, 4, 5, 6, 7, 8});
    unsigned char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(scRead(buf, 8), 8);
    EXPECT_LT(MsSince(start), 10000);   // far below the 30.8 s total
}

TEST_F(TimeoutTest, EndsByTheIntervalOnceBytesStop)
{
    ASSERT_EQ(scTimeOut(50, 0, 30000), 0);
    pty.Send({1, 2, 3});
    unsigned char buf[10];
    auto start = Clock::now();
    EXPECT_EQ(scRead(buf, 10), 3);
    long long took = MsSince(start);
    EXPECT_GE(took, 49);
    EXPECT_LT(took, 10000);   // far below the 30 s total
}

// The interval limit starts with the first byte: before it, only the total counts.
TEST_F(TimeoutTest, IntervalWaitsForTheFirstByteWhenTheTotalIsOff)
{
    ASSERT_EQ(scTimeOut(20, 0, 0), 0);
    auto start = Clock::now();   // before the feeder's clock starts, so a late start cannot shorten the wait
    Feeder feeder(pty, 1, 2, 0, 200);
    unsigned char buf[10];
    EXPECT_EQ(scRead(buf, 10), 2);
    EXPECT_GE(MsSince(start), 199);
}

TEST_F(TimeoutTest, EndsByTheTotalWhileBytesKeepComing)
{
    // Bytes every 20 ms for 2 s; the interval (5 s) never ends the read, the total (300 ms) does.
    ASSERT_EQ(scTimeOut(5000, 0, 300), 0);
    pty.Send({0xAA});
    auto start = Clock::now();
    Feeder feeder(pty, 100, 1, 20);
    unsigned char buf[200];
    int got = scRead(buf, 200);
    long long took = MsSince(start);
    EXPECT_GE(got, 1);
    EXPECT_LT(got, 101);   // ended before the feeder was through
    EXPECT_GE(took, 299);
}

// Interval 0 is no interval limit: a gap longer than any small interval does not end the read.
TEST_F(TimeoutTest, IntervalZeroLeavesOnlyTheTotal)
{
    ASSERT_EQ(scTimeOut(0, 0, 3000), 0);
    pty.Send({1});
    Feeder feeder(pty, 1, 3, 0, 150);
    unsigned char buf[4];
    EXPECT_EQ(scRead(buf, 4), 4);
}

// Both limits off: the read waits for every byte, however slowly they come.
TEST_F(TimeoutTest, BothLimitsOffWaitForAllBytes)
{
    ASSERT_EQ(scTimeOut(0, 0, 0), 0);
    auto start = Clock::now();
    Feeder feeder(pty, 3, 2, 150);
    unsigned char buf[6];
    EXPECT_EQ(scRead(buf, 6), 6);
    EXPECT_GE(MsSince(start), 299);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 6), (std::vector<unsigned char>{0, 0, 1, 1, 2, 2}));
}

TEST_F(TimeoutTest, NegativeValuesAreRefusedAndTheOldOnesStay)
{
    ASSERT_EQ(scTimeOut(0, 0, 100), 0);
    struct Case { int interval, multiplier, constant; } cases[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {-5, -5, -5}};
    for (const Case &c : cases) {
        EXPECT_EQ(scTimeOut(c.interval, c.multiplier, c.constant), -1);
        EXPECT_EQ(errCode, 20009);
        EXPECT_EQ(std::string(errText), Expected("Can't write com port timeout settings.", sys::kInvalidArgument));
    }
    unsigned char buf[2];
    auto start = Clock::now();
    EXPECT_EQ(scRead(buf, 2), 0);   // still ends by the 100 ms total
    EXPECT_LT(MsSince(start), 5000);
}

// A write the line cannot take ends after 10 * n + 100 ms with what went out.
TEST_F(TimeoutTest, WriteThatCannotGoOutEndsByItsLimit)
{
    ASSERT_EQ(scTimeOut(-1, 0, 0), -1);   // a failure on record, which must stay
    pty.StopOutput(true);   // as by a received XOFF
    const unsigned char bytes[20] = {};
    auto start = Clock::now();
    EXPECT_EQ(scWrite(bytes, 20), 0);
    long long took = MsSince(start);
    EXPECT_GE(took, 299);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(errCode, 20009);
    pty.StopOutput(false);
}

} // namespace
