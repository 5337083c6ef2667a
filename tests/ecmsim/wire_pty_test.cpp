// The built simulator as one module on one wire: it answers one request at
// a time, a request that comes while it answers is lost, and the faults the
// wire adds (late, noise, stray) hit exactly the replies they name, as the
// record says. Orders and counts are asserted; times only as lower bounds
// the simulator can never undercut, however busy the machine.
#include "engine_model.h"
#include "module_fixture.h"
#include "options.h"
#include "sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>

#include <bit>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

using Clock = std::chrono::steady_clock;

const Bytes DataRequest = {0xF4, 0x56, 0x01, 0xB5};
constexpr std::size_t DataReplyBytes = 4 + DataStreamBytes;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The record's lines after its header.
std::vector<std::string> recordLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A default-stream record line's counter (its second field) and its faults (its last).
struct RecordLine {
    int counter = -1;
    std::string faults;
};
RecordLine parseLine(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;)
        fields.push_back(f);
    if (fields.size() < 3)
        return {};
    return {std::stoi(fields[1]), fields.back()};
}

// Stops the simulator and returns its LOST line.
std::string stopAndReadLost(SimProcess& sim)
{
    sim.signal(SIGTERM);
    const auto line = sim.readLine();
    EXPECT_EQ(sim.waitExit(), 0);
    return line.value_or("<no line>");
}

std::size_t unread(Client& client)
{
    int n = 0;
    ::ioctl(client.fd(), FIONREAD, &n);
    return static_cast<std::size_t>(n);
}

}  // namespace

// A request sent while a reply is on the wire gets its echo after that reply
// and no reply of its own; the request after it is answered, and the data
// stream's counter shows the lost one never reached the module. Slow baud:
// the reply's 66 bytes give the client a quarter of a second to send.
TEST(OneWire, ARequestDuringAReplyIsLostAndTheNextIsAnswered)
{
    TempFolder tmp;
    const std::string record = tmp.path() + "/sent.txt";
    SimProcess sim({"--baud", "2400", "--record", record});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    const Bytes ping = {0xF4, 0x56, 0x00, 0xB6};
    ASSERT_TRUE(client.send(DataRequest));
    ASSERT_EQ(client.receive(DataRequest.size()), DataRequest) << "echo";
    Bytes first = client.receive(1);
    ASSERT_EQ(first, Bytes{0xF4}) << "the reply has begun";
    ASSERT_TRUE(client.send(ping));
    const Bytes rest = client.receive(DataReplyBytes - 1);
    first.insert(first.end(), rest.begin(), rest.end());
    ASSERT_EQ(first.size(), DataReplyBytes);
    EXPECT_TRUE(sumsToZero(first)) << "the reply on the wire goes out whole";
    EXPECT_EQ(first[3], 0) << "counter";
    EXPECT_EQ(client.receive(ping.size()), ping) << "the lost request's echo, after the reply";

    // Had the ping been answered, its reply would come before this echo.
    ASSERT_TRUE(client.send(DataRequest));
    EXPECT_EQ(client.receive(DataRequest.size()), DataRequest);
    const Bytes next = client.receive(DataReplyBytes);
    ASSERT_EQ(next.size(), DataReplyBytes) << byteList(next);
    EXPECT_TRUE(sumsToZero(next));
    EXPECT_EQ(next[3], 1) << "counter: the next reply";
    client.close();

    EXPECT_EQ(stopAndReadLost(sim), "LOST 1");
    const auto lines = recordLines(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parseLine(lines[0]).counter, 0);
    EXPECT_EQ(parseLine(lines[1]).counter, 1);
}

// Requests sent back to back, faster than any module could answer: the first
// is answered and the rest are only echoed (the reply waits for their echoes
// to leave the wire); nothing of theirs comes later.
TEST(OneWire, ABurstOfRequestsGetsOneReply)
{
    SimProcess sim({"--baud", "115200"});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());
    const Bytes ping = {0xF4, 0x56, 0x00, 0xB6};
    Bytes burst;
    for (int i = 0; i < 8; ++i)
        burst.insert(burst.end(), ping.begin(), ping.end());
    ASSERT_TRUE(client.send(burst));
    Bytes expected = burst;
    expected.insert(expected.end(), ping.begin(), ping.end());
    EXPECT_EQ(byteList(client.receive(expected.size())), byteList(expected));

    const Bytes clear = withChecksum({0xF4, 0x56, 0x0A});
    ASSERT_TRUE(client.send(clear));
    EXPECT_EQ(byteList(client.receive(2 * clear.size())), byteList(Bytes{0xF4, 0x56, 0x0A, 0xAC, 0xF4, 0x56, 0x0A, 0xAC}))
        << "the next request's echo and reply, nothing before them";
    client.close();
    EXPECT_EQ(stopAndReadLost(sim), "LOST 7");
}

// Data stream requests every 10 ms at 8192 baud, where an exchange takes
// 89 ms: each reply the client gets is whole and recorded, the counters run
// on without a gap, every request is either answered or counted lost, and no
// more replies come than the wire could carry in the time.
TEST(OneWire, RequestsFiredFasterThanTheWireGetOnlyWhatItCarries)
{
    TempFolder tmp;
    const std::string record = tmp.path() + "/sent.txt";
    SimProcess sim({"--record", record});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    constexpr int Requests = 20;
    const double byteMs = byteTimeNanos(8192) / 1e6;
    Bytes got;
    auto echoes = [&] {
        int n = 0;
        for (std::size_t i = 0; i + DataRequest.size() <= got.size(); ++i)
            n += std::equal(DataRequest.begin(), DataRequest.end(), got.begin() + static_cast<std::ptrdiff_t>(i));
        return n;
    };
    const auto start = Clock::now();
    for (int i = 0; i < Requests; ++i) {
        ASSERT_TRUE(client.send(DataRequest));
        const Bytes more = client.receiveAny(10);
        got.insert(got.end(), more.begin(), more.end());
        // Never ahead of the wire: no byte before its slot.
        ASSERT_LE(got.size(), msSince(start) / byteMs + 2) << "after request " << i;
    }
    while (echoes() < Requests) {
        const Bytes more = client.receiveAny(GenerousMs);
        ASSERT_FALSE(more.empty()) << "only " << echoes() << " echoes";
        got.insert(got.end(), more.begin(), more.end());
        ASSERT_LE(got.size(), msSince(start) / byteMs + 2);
    }
    // Every request has been heard by now: one of them may still be answered.
    const double heardMs = msSince(start);
    sim.signal(SIGTERM);
    const Bytes tail = client.receiveUntilHangup();
    got.insert(got.end(), tail.begin(), tail.end());
    const auto lost = sim.readLine();
    ASSERT_EQ(sim.waitExit(), 0);
    ASSERT_TRUE(lost && lost->starts_with("LOST ")) << lost.value_or("<no line>");
    const int lostCount = std::stoi(lost->substr(5));

    FrameParser parser(0x56);
    std::vector<Chunk> chunks;
    parser.feed(got, chunks);
    parser.expire(chunks);
    std::vector<Bytes> replies;
    for (const Chunk& c : chunks)
        if (c.kind == Chunk::Kind::Frame && c.bytes.size() == DataReplyBytes)
            replies.push_back(c.bytes);

    const auto lines = recordLines(record);
    ASSERT_EQ(lines.size(), replies.size()) << "a line for each reply sent, none for the lost";
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i][3], i) << "counter of reply " << i;
        EXPECT_EQ(parseLine(lines[i]).counter, static_cast<int>(i));
    }
    // Each answered request holds the module for its echo, turnaround and reply.
    const double exchangeMs = (DataRequest.size() + DataReplyBytes) * byteMs + 2;
    EXPECT_LE(static_cast<double>(replies.size()), heardMs / exchangeMs + 1);
    // The last request answered may have been cut off by the stop.
    EXPECT_LE(lostCount + static_cast<int>(replies.size()), Requests);
    EXPECT_GE(lostCount + static_cast<int>(replies.size()), Requests - 1);
}

// late:2:MS: the second reply leaves no sooner than MS after its request; a
// request sent meanwhile is echoed at once, before the late reply, and lost;
// the record gets the late reply's line only once it has gone.
TEST(OneWire, LateReplyIsHeldAndARequestMeanwhileIsLost)
{
    TempFolder tmp;
    const std::string record = tmp.path() + "/sent.txt";
    constexpr int HoldMs = 600;
    SimProcess sim({"--fault", "late:2:" + std::to_string(HoldMs), "--record", record});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    auto exchange = [&](int counter) {
        ASSERT_TRUE(client.send(DataRequest));
        ASSERT_EQ(client.receive(DataRequest.size()), DataRequest);
        const Bytes reply = client.receive(DataReplyBytes);
        ASSERT_EQ(reply.size(), DataReplyBytes);
        EXPECT_TRUE(sumsToZero(reply));
        EXPECT_EQ(reply[3], counter);
    };
    exchange(0);

    const auto asked = Clock::now();
    ASSERT_TRUE(client.send(DataRequest));
    ASSERT_EQ(client.receive(DataRequest.size()), DataRequest);
    const Bytes other = withChecksum({0xF4, 0x58, 0x02, 0x12, 0x34});
    ASSERT_TRUE(client.send(other));
    EXPECT_EQ(byteList(client.receive(other.size())), byteList(other)) << "echoed at once, before the late reply";
    // Nothing of the late reply has come yet: then its line cannot be there.
    const auto beforeReply = recordLines(record);
    if (unread(client) == 0) {
        EXPECT_EQ(beforeReply.size(), 1u) << "a line before its reply went";
    }

    const Bytes late = client.receive(DataReplyBytes);
    ASSERT_EQ(late.size(), DataReplyBytes) << byteList(late);
    EXPECT_GE(msSince(asked), HoldMs) << "held";
    EXPECT_TRUE(sumsToZero(late));
    EXPECT_EQ(late[3], 1) << "the late reply is the second request's";
    EXPECT_EQ(recordLines(record).size(), 2u) << "its line is there once it has gone";
    exchange(2);
    client.close();

    EXPECT_EQ(stopAndReadLost(sim), "LOST 1");
    const auto lines = recordLines(record);
    ASSERT_EQ(lines.size(), 3u);
    const char* const faults[] = {"-", "late", "-"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parseLine(lines[i]).counter, i);
        EXPECT_EQ(parseLine(lines[i]).faults, faults[i]) << lines[i];
    }
}

// noise:3 and stray:2: replies 3 and 6 arrive whole in size with one bit
// flipped, so that they never check; replies 2, 4 and 6 are followed by one
// stray byte; the record names each reply's faults by its counter.
TEST(OneWire, NoiseAndStrayBytesHitExactlyTheNamedReplies)
{
    TempFolder tmp;
    const std::string record = tmp.path() + "/sent.txt";
    SimProcess sim({"--fault", "noise:3", "--fault", "stray:2", "--record", record, "--baud", "115200"});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    constexpr int Replies = 6;
    for (int k = 1; k <= Replies; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(client.send(DataRequest));
        ASSERT_EQ(client.receive(DataRequest.size()), DataRequest) << "echo";
        const Bytes reply = client.receive(DataReplyBytes);
        ASSERT_EQ(reply.size(), DataReplyBytes);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{0xF4, 0x95, 0x01})) << "the header is never hit";
        int sum = 0;
        for (std::uint8_t b : reply)
            sum += b;
        const auto off = static_cast<std::uint8_t>(sum);
        if (k % 3 == 0) {
            EXPECT_TRUE(std::has_single_bit(off) || std::has_single_bit(static_cast<std::uint8_t>(-off)))
                << "one bit flipped: " << byteList(reply);
        } else {
            EXPECT_EQ(off, 0) << byteList(reply);
        }
        if (k % 2 == 0) {
            EXPECT_EQ(client.receive(1), Bytes{static_cast<std::uint8_t>(0xFF << k)}) << "stray byte";
        }
    }
    client.close();

    EXPECT_EQ(stopAndReadLost(sim), "LOST 0");
    const auto lines = recordLines(record);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Replies));
    const char* const faults[] = {"-", "stray", "noise", "stray", "-", "noise,stray"};
    for (int i = 0; i < Replies; ++i) {
        EXPECT_EQ(parseLine(lines[i]).counter, i);
        EXPECT_EQ(parseLine(lines[i]).faults, faults[i]) << lines[i];
    }
}
