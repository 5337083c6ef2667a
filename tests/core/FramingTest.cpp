// Modules that answer from another device ID than they are asked at, and
// GM's 160/8192-baud hybrid ECMs: the exchange, the runner and the profile
// keys that carry them (ReplyID, Hybrid).
#include "AldlRun.h"
#include "FakeHost.h"
#include "FakeSerial.h"
#include "MemoryIniStorage.h"
#include "SetupValues.h"

#include <gtest/gtest.h>

namespace {

using B = std::vector<uint8_t>;

B Framed(uint8_t id, uint8_t mode, const B &data)
{
    B r = {id, static_cast<uint8_t>(0x56 + data.size()), mode};
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(TAldl::Checksum(r.data(), static_cast<int32_t>(r.size())));
    return r;
}

B Cat(B a, const B &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Framing : public ::testing::Test {
protected:
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};

    void SetUp() override
    {
        fakeserial::Reset();
        fakeserial::S().open = true;
        link.Radix = 16;
    }
    void Request(const B &bytes)
    {
        std::copy(bytes.begin(), bytes.end(), link.ReqBuf);
        link.ReqLen = static_cast<int32_t>(bytes.size());
    }
    std::string Transact(bool echo, int32_t replyId)
    {
        try {
            link.Transact(echo, replyId, 0x56);
        } catch (const EAldl &e) {
            return e.what();
        }
        return "";
    }
};

// The echo is the request's bytes; the reply's first byte is the reply ID,
// whatever the request carried.
TEST_F(Framing, TheReplyCarriesTheReplyId)
{
    const B atF4 = Framed(0xF4, 0x01, {0x00});   // $F4,$57,$01,$00,$B4
    const B noMessage = Framed(0x80, 0x01, {});  // $80,$56,$01,$29
    struct Case {
        const char *name;
        B request;
        int32_t replyId;
        B incoming;
        std::string message;
    } cases[] = {
        {"answered from the reply ID", atF4, 0xE4, Cat(atF4, Framed(0xE4, 0x01, {7, 8})), ""},
        {"answered from the request's ID", atF4, 0xE4, Cat(atF4, Framed(0xF4, 0x01, {7, 8})),
         "Invalid message ID received: $F4"},
        {"the same ID, as every profile without ReplyID", atF4, 0xF4, Cat(atF4, Framed(0xF4, 0x01, {7})), ""},
        {"the echo is still the request's", atF4, 0xE4, Cat(Framed(0xE4, 0x01, {0x00}), Framed(0xE4, 0x01, {7})),
         "Echoed request is different from actual request"},
        {"no message number, device $80", noMessage, 0x80, Cat(noMessage, Framed(0x80, 0x01, {1, 2, 3})), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakeserial::Reset();
        fakeserial::S().open = true;
        fakeserial::Queue(c.incoming);
        Request(c.request);
        EXPECT_EQ(Transact(true, c.replyId), c.message);
    }
    EXPECT_EQ(link.DataText(), "$01,$02,$03");
}

TEST(FramingValues, AnEmptyReplyIdIsTheMessageIds)
{
    struct Case {
        const char *msgId, *replyId;
        int32_t want;
    } cases[] = {
        {"$F4", "", 0xF4},
        {"$F4", "$E4", 0xE4},
        {"$F0", "", 0xF0},
        {"$F4", "nonsense", 0xF4},
        {"", "", CheckMessageIdFallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.msgId) + " / " + c.replyId);
        EXPECT_EQ(ReadRunValues(true, c.msgId, "$56", "12", "10", c.replyId).ReplyId, c.want);
    }
    EXPECT_FALSE(ReadRunValues(true, "$F4", "$56", "12", "10").Hybrid);

    TSetupValues v;
    v.MsgId = "$F4";
    v.ReplyId = "$E4";
    v.Hybrid = true;
    const RunValues r = ReadRunValues(v);
    EXPECT_EQ(r.MessageId, 0xF4);
    EXPECT_EQ(r.ReplyId, 0xE4);
    EXPECT_TRUE(r.Hybrid);
}

// A profile without the keys is saved without them, byte for byte as a
// profile was saved before; one that has them keeps them.
TEST(FramingKeys, SavedOnlyWhereSetOrPresent)
{
    struct Case {
        const char *name;
        std::string before;
        std::string replyId;   // what the value holds at save
        bool hybrid;
        std::string aldlAfter;   // the [ALDL] section's optional lines after the save
    } cases[] = {
        {"neither", "[ALDL]\nMessageID=$F4\n", "", false, ""},
        {"read and kept", "[ALDL]\nMessageID=$F4\nReplyID=$E4\nHybrid=Y\n", "$E4", true, "ReplyID=$E4\nHybrid=Y\n"},
        {"set by the user", "[ALDL]\nMessageID=$F4\n", "$E4", true, "ReplyID=$E4\nHybrid=Y\n"},
        {"cleared by the user", "[ALDL]\nMessageID=$F4\nReplyID=$E4\nHybrid=Y\n", "", false, "ReplyID=\nHybrid=N\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIniStorage disk;
        disk.Files["p.ald"] = c.before;
        TIniFile profile("p.ald", disk), settings("s.ini", disk);
        TSetupValues v;
        v.Load(profile, settings);
        EXPECT_EQ(v.ReplyId, c.before.find("ReplyID") != std::string::npos ? "$E4" : "");
        EXPECT_EQ(v.Hybrid, c.before.find("Hybrid=Y") != std::string::npos);
        v.ReplyId = c.replyId;
        v.Hybrid = c.hybrid;
        v.Save(profile, settings);
        const std::string &after = disk.Files["p.ald"];
        const std::string aldl = after.substr(0, after.find("\n[", 1));
        std::string optional;
        for (const char *key : {"ReplyID=", "Hybrid="})
            if (const auto at = aldl.find(key); at != std::string::npos)
                optional += aldl.substr(at, aldl.find('\n', at) - at + 1);
        EXPECT_EQ(optional, c.aldlAfter);
    }
}

// A hybrid ECM: every request that is not in step waits for the short quiet
// after the 160-baud list (a whole list within the limit); a passed reply
// locks it in, so the next only purges; a failure waits for the list again.
TEST_F(Framing, AHybridEcmWaitsForTheQuietAfterItsList)
{
    const B req = Framed(0x80, 0x01, {});
    const std::string hybridWait = "scDrain " + std::to_string(HybridQuietMs) + " " + std::to_string(HybridLimitMs);
    const std::vector<std::string> waitForList = {hybridWait, "scPurge"};
    const std::vector<std::string> purgeOnly = {"scPurge"};
    link.Hybrid = true;
    ASSERT_TRUE(link.OpenPort());
    Request(req);

    struct Step {
        const char *name;
        B incoming;
        std::string message;
        std::vector<std::string> lineCalls;   // before this exchange
    } steps[] = {
        // At 8192 a 160-baud bit is one byte: a break ($00) or a short low pulse.
        {"the first request, into the list", Cat(req, {0x00, 0x00, 0xF8, 0x00}), "Invalid message ID received: $00",
         waitForList},
        {"after the failure, the list's end again", Cat(req, Framed(0x80, 0x01, {5})), "", waitForList},
        {"locked in: in step", Cat(req, Framed(0x80, 0x01, {6})), "", purgeOnly},
        {"a reply missed", req, "ALDL Header not found", purgeOnly},
        {"power cycled: the list's end again", Cat(req, Framed(0x80, 0x01, {7})), "", waitForList},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        fakeserial::S().lineCalls.clear();
        fakeserial::Queue(s.incoming);
        EXPECT_EQ(Transact(true, 0x80), s.message);
        EXPECT_EQ(fakeserial::S().lineCalls, s.lineCalls);
    }

    // Not hybrid: the ordinary gaps, and a new port starts in step.
    link.Hybrid = false;
    ASSERT_TRUE(link.OpenPort());
    fakeserial::S().lineCalls.clear();
    fakeserial::Queue(Cat(req, Framed(0x80, 0x01, {8})));
    EXPECT_EQ(Transact(true, 0x80), "");
    EXPECT_EQ(fakeserial::S().lineCalls, purgeOnly);
}

struct CountingView : IRunView {
    std::vector<std::string> errors;
    int passed = 0;
    void Line(LineKind kind, std::string_view text) override
    {
        if (kind == LineKind::Error)
            errors.emplace_back(text);
    }
    void Errors(int) override {}
    void Poll() override {}
    void Pause(int) override {}
    void Clear() override {}
    void Passed(const TAldl &) override { ++passed; }
};

// The runner checks replies against the reply ID and tells the link that the
// module is a hybrid; a run does not give up on the exchanges that fail
// while the ECM still sends its list.
TEST_F(Framing, TheRunnerTakesTheProfilesFraming)
{
    link.Macro->Compile({"Data_Stream=ALDL:3"}, {"ALDL=$01"});
    host.msgId = "$80";
    const B req = Framed(0x80, 0x01, {});
    fakeserial::Queue(Cat(req, {0x00, 0xF8, 0x00}));   // the list, not a reply
    fakeserial::Queue(Cat(req, Framed(0xE0, 0x01, {1})));
    fakeserial::Queue(Cat(req, Framed(0xE0, 0x01, {2})));

    RunValues values = ReadRunValues(true, "$80", "$56", "12", "0", "$E0", true);
    CountingView view;
    TRunControl control;
    RunStats stats;
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, nullptr, stats));
    EXPECT_TRUE(link.Hybrid);
    EXPECT_EQ(stats.Exchanges, 3);
    EXPECT_EQ(view.passed, 2);
    EXPECT_EQ(view.errors, (std::vector<std::string>{"Error: Invalid message ID received: $00"}));
    EXPECT_EQ(fakeserial::S().lineCalls.front(),
              "scDrain " + std::to_string(HybridQuietMs) + " " + std::to_string(HybridLimitMs));
}

} // namespace
