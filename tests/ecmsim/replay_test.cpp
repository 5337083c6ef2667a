// A logged drive replayed: each mode $01 request gets the next reply the log
// holds for its message, as logged, from the start again after the last.
#include "Aldl.h"
#include "module_fixture.h"
#include "replay_stream.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

Bytes request(std::uint8_t message)
{
    return withChecksum({0xF4, 0x57, 0x01, message});
}

Bytes streamReply(std::initializer_list<std::uint8_t> data)
{
    Bytes b = {0xF4, static_cast<std::uint8_t>(0x56 + data.size()), 0x01};
    b.insert(b.end(), data);
    return withChecksum(b);
}

const Bytes getBus = {0xF4, 0x56, 0x00, 0xB6};
const Bytes a0 = streamReply({1, 2, 3}), a1 = streamReply({4, 5, 6});
const Bytes b0 = streamReply({7, 8}), b1 = streamReply({9, 10});

// One exchange of the trace: what was sent and what came back, or a
// failure with what had arrived.
struct Exchange {
    Bytes sent;
    Bytes reply;
    bool failed = false;
};

// A trace as the link's own writer makes it, in hex or decimal.
void writeTrace(const std::string& path, const std::vector<Exchange>& exchanges, int radix = 16)
{
    TAldl link;
    ASSERT_TRUE(link.OpenLog(path));
    link.Radix = radix;
    for (const Exchange& x : exchanges) {
        std::copy(x.sent.begin(), x.sent.end(), link.ReqBuf);
        link.ReqLen = static_cast<int32_t>(x.sent.size());
        if (x.failed) {
            std::copy(x.reply.begin(), x.reply.begin() + 3, link.HeadBuf);
            link.HeadLen = 3;
            link.DataLen = 0;
            link.CSumLen = 0;
            link.LogError("Reply message is short by: 2 bytes");
            continue;
        }
        std::copy(x.reply.begin(), x.reply.end(), link.ReplyBuf);
        link.ReplyLen = static_cast<int32_t>(x.reply.size());
        link.LogExchange();
    }
    link.CloseLog();
}

// A drive cycling two messages, with what a drive log also holds: a mode 0
// exchange, a block read, chatter, and a failed exchange.
const std::vector<Exchange> drive = {
    {getBus, getBus},
    {request(0), a0},
    {request(1), b0},
    {request(1), streamReply({0xEE, 0xEE}), true},
    {{}, withChecksum({0xF4, 0x59, 0x00, 1, 2, 3})},
    {withChecksum({0xF4, 0x58, 0x02, 0xC0, 0x00}), streamReply({0x55})},
    {request(0), a1},
    {request(1), b1},
};

// What the module answers a request with, the answer counting as sent.
Bytes answer(ReplayStream& replay, const Bytes& req)
{
    const auto r = replay.reply(req, 0, false);
    if (!r)
        return {};
    replay.answered(req);
    return r->frame;
}

}  // namespace

TEST(Replay, EachMessageGetsItsOwnRepliesInOrderAgainAndAgain)
{
    for (int radix : {16, 10}) {
        SCOPED_TRACE(radix);
        TempFolder dir;
        const std::string path = dir.path() + "/drive.alt";
        writeTrace(path, drive, radix);
        std::ostringstream warnings;
        ReplayStream replay(path, 0xF4, 0x56, warnings);
        EXPECT_EQ(warnings.str(), "");
        EXPECT_EQ(replay.replies(0), 2u);
        EXPECT_EQ(replay.replies(1), 2u) << "the failed exchange is left out";
        EXPECT_EQ(replay.total(), 4u) << "no chatter, no block read";

        // Message 0 twice, then 1, then 0 from the start again.
        EXPECT_EQ(answer(replay, request(0)), a0);
        EXPECT_EQ(answer(replay, request(0)), a1);
        EXPECT_EQ(answer(replay, request(1)), b0);
        EXPECT_EQ(answer(replay, request(0)), a0);
        // A reply not sent (a fault lost the request) is given again.
        ASSERT_TRUE(replay.reply(request(1), 0, false));
        EXPECT_EQ(replay.reply(request(1), 0, false)->frame, b1);
        EXPECT_EQ(answer(replay, request(1)), b1);
        EXPECT_EQ(answer(replay, request(1)), b0);
        // Messages the drive did not ask for, and requests naming none.
        EXPECT_EQ(answer(replay, request(2)), Bytes{});
        EXPECT_EQ(answer(replay, withChecksum({0xF4, 0x56, 0x01})), Bytes{});
    }
}

TEST(Replay, ARepliesLogAnswersEveryMessageInTurn)
{
    TempFolder dir;
    const std::string path = dir.path() + "/drive.alb";
    {
        std::ofstream out(path, std::ios::binary);
        for (const Bytes& b : {a0, getBus, b0, a1})
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::ostringstream warnings;
    ReplayStream replay(path, 0xF4, 0x56, warnings);
    EXPECT_EQ(replay.replies(std::nullopt), 3u);
    EXPECT_EQ(answer(replay, request(0)), a0);
    EXPECT_EQ(answer(replay, request(6)), b0);
    EXPECT_EQ(answer(replay, withChecksum({0xF4, 0x56, 0x01})), a1);
    EXPECT_EQ(answer(replay, request(0)), a0);
}

TEST(Replay, ADamagedLogIsReplayedUpToTheDamage)
{
    TempFolder dir;
    const std::string path = dir.path() + "/drive.alt";
    writeTrace(path, drive);
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cut inside the reply of the second request for message 0 (line 18).
    const std::size_t cut = text.find("Recv: " + byteList(a1));
    ASSERT_NE(cut, std::string::npos);
    std::ofstream(path, std::ios::binary) << text.substr(0, cut) << "Recv: $F4,$5";
    std::ostringstream warnings;
    ReplayStream replay(path, 0xF4, 0x56, warnings);
    EXPECT_EQ(replay.total(), 2u);
    EXPECT_NE(warnings.str().find(path + ": line 18"), std::string::npos) << warnings.str();
    EXPECT_NE(warnings.str().find("the 2 data stream replies before it are replayed"), std::string::npos)
        << warnings.str();
}

TEST(Replay, ALogWithoutDataStreamRepliesIsRefused)
{
    TempFolder dir;
    const std::string path = dir.path() + "/drive.alt";
    writeTrace(path, {{getBus, getBus}, {request(0), a0, true}});
    std::ostringstream warnings;
    try {
        ReplayStream(path, 0xF4, 0x56, warnings);
        ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_EQ(std::string(e.what()), path + " holds no data stream ($01) reply to replay");
    }
    EXPECT_THROW(ReplayStream(dir.path() + "/none.alt", 0xF4, 0x56, warnings), ReplayError);
    EXPECT_THROW(ReplayStream(dir.path() + "/drive.alg", 0xF4, 0x56, warnings), ReplayError);
}
