// The simulator playing a USB adapter (--adapter-latency) on a real
// pseudo-terminal.  Held bytes can only come late, never early, so the test
// checks the earliest each can come and leaves the latest to the guard.
#include "module_fixture.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

TEST(SimulatedAdapter, HoldsBytesUntilAPacketIsFullOrItsTimerRunsOut)
{
    // At 8192 baud a byte takes 1.22 ms: the 74 bytes of echo and reply fill
    // one 62-byte packet long before 150 ms; the last 12 wait for the timer.
    SimProcess sim({"--adapter-latency", "150", "--turnaround", "0"});
    const std::string pty = sim.waitReady();
    Client client(pty);
    ASSERT_TRUE(client.isOpen());
    const Bytes request = withChecksum({0xF4, 0x58, 0x02, 0x80, 0x00});
    const double byteMs = 10.0 / 8192 * 1000;

    const auto start = Clock::now();
    ASSERT_TRUE(client.send(request));
    const Bytes first = client.receive(62);
    const double firstAt = msSince(start);
    const Bytes rest = client.receive(12);
    const double restAt = msSince(start);

    ASSERT_EQ(first.size(), 62u);
    ASSERT_EQ(rest.size(), 12u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 6), request) << "echo";
    EXPECT_EQ(first[6], 0xF4);
    EXPECT_GE(firstAt, 61 * byteMs - 1) << "the packet went before its 62nd byte had crossed the wire";
    EXPECT_GE(restAt, 62 * byteMs + 150 - 1) << "the last bytes did not wait for the timer";
}
