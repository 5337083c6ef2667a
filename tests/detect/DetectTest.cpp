// Which stream is my car: the plan made from stream profiles (one request
// per framing, a based profile whole, streams that cannot be asked left out
// with the reason) and the detection over a line of scripted modules: what
// fits, what is said when nothing does, and that nothing but read-only
// requests ever goes out.
#include "Detect.h"
#include "ReadOnlyRequests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A line with modules on it: each request is echoed, and a module with the
// request's ID answers it as its table says.
struct Module {
    uint8_t ReplyId;
    // Mode-1 request's data (its message, or none) -> the reply's data bytes.
    std::map<int, int> DataBytes;   // message (-1: none) -> count
    bool AnswersSilence = true;
    uint8_t Base = 0x56;
    int Garbled = 0;   // so many requests meet a hybrid's list: their echo spoiled, no reply
};

struct Line {
    bool Echo = true;
    std::map<uint8_t, Module> Modules;
    std::deque<uint8_t> In;
    std::vector<std::vector<uint8_t>> Written;
};
Line *TheLine = nullptr;

void Answer(const std::vector<uint8_t> &frame)
{
    Line &l = *TheLine;
    const auto m = l.Modules.find(frame[0]);
    if (m != l.Modules.end() && m->second.Garbled > 0) {
        --m->second.Garbled;
        l.In.insert(l.In.end(), {0xF0, 0x00, 0xF0, 0x00, 0xF0});
        return;
    }
    if (l.Echo)
        l.In.insert(l.In.end(), frame.begin(), frame.end());
    if (m == l.Modules.end() || frame.size() < 4)
        return;
    std::vector<uint8_t> reply{m->second.ReplyId, 0, frame[2]};
    if (frame[2] == 0x08 && m->second.AnswersSilence) {
        reply[1] = m->second.Base;
    } else if (frame[2] == 0x01) {
        const int message = frame.size() > 4 ? frame[3] : -1;
        const auto count = m->second.DataBytes.find(message);
        if (count == m->second.DataBytes.end())
            return;
        reply.resize(3 + static_cast<std::size_t>(count->second), 0x11);
        reply[1] = static_cast<uint8_t>(m->second.Base + count->second);
    } else {
        return;
    }
    reply.push_back(TAldl::Checksum(reply.data(), static_cast<int32_t>(reply.size())));
    l.In.insert(l.In.end(), reply.begin(), reply.end());
}

const SerialApi &LineApi()
{
    static const SerialApi api{
        .scInit = [](int, const char *) { return 0; },
        .scDone = [] { return 0; },
        .scTimeOut = [](int, int, int) { return 0; },
        .scRead =
            [](unsigned char *buf, int count) {
                int n = 0;
                for (; n < count && !TheLine->In.empty(); ++n) {
                    buf[n] = TheLine->In.front();
                    TheLine->In.pop_front();
                }
                return n;
            },
        .scWrite =
            [](const unsigned char *buf, int count) {
                TheLine->Written.emplace_back(buf, buf + count);
                Answer(TheLine->Written.back());
                return count;
            },
        .scErrCode = [] { return 0; },
        .scErrText = []() -> char * { return nullptr; },
        .scPortPath = [](int, char *, int) { return -1; },
        .scPurge = [] { TheLine->In.clear(); return 0; },
        .scDrain = [](int, int) { TheLine->In.clear(); return 0; },
    };
    return api;
}

const char *const Profiles[][2] = {
    {"E1.ald", "[ALDL]\nMessageID=$F4\n[STREAM]\nName=E1\nSide=engine\nCar1=LB4; 4.3 L TBI; Z; 1994-95; C,K\n"
               "[LENGTHS]\n$01=$95\n[WORDS]\nALDL=$01\nMsg0=$00\n[MACROS]\nData_Stream=(ALDL,Msg0):*\n"},
    // Quiets the line first; asks for messages 1 and 0.
    {"E2.ald", "[ALDL]\nMessageID=$F4\n[STREAM]\nName=E2\nSide=engine\n[LENGTHS]\n$01/0=$92\n$01/1=$84\n"
               "[WORDS]\nALDL=$01\nSilence=$08\n[MACROS]\nData_Stream=Silence,(ALDL,$01),(ALDL,$00),*\n"},
    // Built on E1: its requests and lengths are E1's.
    {"B1.ald", "[STREAM]\nBase=E1\nName=B1\nSide=engine\n"},
    // Asked at $F4, answers from $E4.
    {"R1.ald", "[ALDL]\nMessageID=$F4\nReplyID=$E4\n[STREAM]\nName=R1\nSide=engine\n[LENGTHS]\n$01/0=$A0\n"
               "[WORDS]\nALDL=$01\n[MACROS]\nData_Stream=(ALDL,$00),*\n"},
    {"T1.ald", "[ALDL]\nMessageID=$F5\n[STREAM]\nName=T1\nSide=transmission\n[LENGTHS]\n$01/0=$98\n$01/1=$74\n"
               "[WORDS]\nALDL=$01\n[MACROS]\nData_Stream=(ALDL,$00),(ALDL,$01),*\n"},
    // Requests without a message number.
    {"N1.ald", "[ALDL]\nMessageID=$F0\n[STREAM]\nName=N1\n[LENGTHS]\n$01=$6F\n[WORDS]\nALDL=$01\n"
               "[MACROS]\nData_Stream=ALDL:*\n"},
    // Left out: it would clear the codes first; no length for its request; no Data_Stream.
    {"X1.ald", "[ALDL]\nMessageID=$F4\n[STREAM]\nName=X1\n[LENGTHS]\n$01=$95\n[WORDS]\nALDL=$01\nClr=$0A\n"
               "[MACROS]\nData_Stream=Clr,(ALDL,$00),*\n"},
    {"X2.ald", "[ALDL]\nMessageID=$F4\n[STREAM]\nName=X2\n[LENGTHS]\n$01/1=$95\n[WORDS]\nALDL=$01\n"
               "[MACROS]\nData_Stream=(ALDL,$00),*\n"},
    {"X3.ald", "[ALDL]\nMessageID=$F4\n[STREAM]\nName=X3\n[LENGTHS]\n$01=$95\n"},
};

class Detection : public ::testing::Test {
protected:
    fs::path Dir = fs::temp_directory_path() / ("brivano-detect-" + std::to_string(::getpid()));
    TDetectPlan Plan;
    Line L;

    void SetUp() override
    {
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        for (const auto &p : Profiles)
            std::ofstream(Dir / p[0]) << p[1];
        Plan = PlanDetection(ListStreams({Dir.string()}));
        TheLine = &L;
    }
    void TearDown() override
    {
        TheLine = nullptr;
        fs::remove_all(Dir);
    }
    TDetectResult Run()
    {
        TDetectLink how;
        how.Port.Port = "1";
        how.Echo = true;   // the line's own Echo says whether it does
        how.Api = &LineApi();
        return Detect(Plan, how);
    }
    static std::vector<std::string> Names(const std::vector<TStreamProfile> &streams)
    {
        std::vector<std::string> names;
        for (const TStreamProfile &s : streams)
            names.push_back(s.Name);
        return names;
    }
};

TEST_F(Detection, OneRequestPerFramingWhatTheStreamsSendFirstAndStreamsThatCannotBeAskedNamed)
{
    ASSERT_EQ(Plan.Asks.size(), 3u);
    EXPECT_EQ(AskText(Plan.Asks[0]), "$F0 (no message number)");
    EXPECT_EQ(AskText(Plan.Asks[1]), "$F4 message 0");
    EXPECT_EQ(AskText(Plan.Asks[2]), "$F5 message 0");
    // E2's silence goes first for the whole group: "$F4, $56, $08".
    ASSERT_EQ(Plan.Asks[1].Before.size(), 1u);
    EXPECT_EQ(Plan.Asks[1].Before[0], (std::vector<uint8_t>{0xF4, 0x56, 0x08}));
    std::vector<std::string> group;
    for (const std::size_t i : Plan.Asks[1].Streams)
        group.push_back(Plan.Streams[i].Stream.Name);
    EXPECT_EQ(group, (std::vector<std::string>{"B1", "E1", "E2", "R1"}));
    // The based profile is whole: E1's request, reply and length, its own cars (none).
    const auto b1 = std::find_if(Plan.Streams.begin(), Plan.Streams.end(),
                                 [](const TDetectStream &s) { return s.Stream.Name == "B1"; });
    ASSERT_NE(b1, Plan.Streams.end());
    EXPECT_EQ(b1->Length, 0x95);
    EXPECT_TRUE(b1->Stream.Cars.empty());

    ASSERT_EQ(Plan.Notes.size(), 3u);
    EXPECT_NE(Plan.Notes[0].find("X1: its Data_Stream sends mode $0A (clear the trouble codes) first"), std::string::npos)
        << Plan.Notes[0];
    EXPECT_NE(Plan.Notes[1].find("X2: its [LENGTHS] states no reply length for mode 1 message 0"), std::string::npos)
        << Plan.Notes[1];
    EXPECT_NE(Plan.Notes[2].find("X3: it has no Data_Stream"), std::string::npos) << Plan.Notes[2];
}

TEST_F(Detection, TheModulesOnTheLineGiveTheirStreamsEngineSideFirst)
{
    const struct {
        const char *name;
        std::map<uint8_t, Module> modules;
        std::vector<std::string> fits;
        const char *why;   // a piece of Why() when nothing fits
    } cases[] = {
        {"engine and transmission", {{0xF4, {0xF4, {{0, 0x95 - 0x56}}}}, {0xF5, {0xF5, {{0, 0x98 - 0x56}}}}},
         {"B1", "E1", "T1"}, ""},
        {"a module that chatters", {{0xF4, {0xF4, {{0, 0x92 - 0x56}}}}}, {"E2"}, ""},
        {"replies from another ID", {{0xF4, {0xE4, {{0, 0xA0 - 0x56}}}}}, {"R1"}, ""},
        {"no message number", {{0xF0, {0xF0, {{-1, 0x6F - 0x56}}}}}, {"N1"}, ""},
        // E1's module need not know the silence E2 asks for.
        {"silence not answered", {{0xF4, {0xF4, {{0, 0x95 - 0x56}}, false}}}, {"B1", "E1"}, ""},
        {"a length no stream states", {{0xF4, {0xF4, {{0, 0x99 - 0x56}}}}}, {},
         "$F4 message 0 was answered from $F4 with length $99, but its streams state B1 $F4 length $95"},
        {"an ID no stream answers from", {{0xF4, {0xE9, {{0, 0x95 - 0x56}}}}}, {},
         "$F4 message 0 was answered from $E9 with length $95 (Invalid message ID received: $E9)"},
        {"nothing", {}, {}, "no module answered ($F0 (no message number), $F4 message 0, $F5 message 0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        L = Line{};
        L.Modules = c.modules;
        const TDetectResult r = Run();
        EXPECT_EQ(Names(r.Fits), c.fits);
        EXPECT_NE(r.Why(Plan).find(c.why), std::string::npos) << r.Why(Plan);
        EXPECT_EQ(r.Fits.empty(), !r.Why(Plan).empty());
        // Only read-only requests, each with its checksum.
        for (const auto &frame : L.Written) {
            ASSERT_GE(frame.size(), 4u);
            EXPECT_TRUE(ReadOnlyMode(frame[2])) << ModeText(frame[2]);
            EXPECT_EQ(TAldl::Checksum(frame.data(), static_cast<int32_t>(frame.size()) - 1), frame.back());
        }
    }
}

TEST_F(Detection, ALineThatEchoesNothingEndsAtTheFirstRequest)
{
    L.Echo = false;
    const TDetectResult r = Run();
    EXPECT_TRUE(r.NotEchoed);
    EXPECT_TRUE(r.Fits.empty());
    EXPECT_EQ(L.Written.size(), 1u);
    EXPECT_NE(r.Why(Plan).find("nothing echoed the request"), std::string::npos) << r.Why(Plan);
}

TEST_F(Detection, WhereEveryStreamQuietsTheLineFirstAnUnansweredSilenceEndsItsAsk)
{
    // Only E2 asks $F4 after a silence once the others are gone.
    std::erase_if(Plan.Streams, [](const TDetectStream &s) { return s.RequestId == 0xF4 && s.Stream.Name != "E2"; });
    GroupAsks(Plan);
    const TDetectResult r = Run();
    const auto silences = std::count_if(L.Written.begin(), L.Written.end(),
                                        [](const std::vector<uint8_t> &f) { return f[0] == 0xF4; });
    EXPECT_EQ(silences, 1);   // the silence, and no mode-1 request after it
    ASSERT_EQ(r.Heard.size(), 3u);
    EXPECT_FALSE(r.Heard[1].Asked);
}

TEST_F(Detection, ARequestThatMayChangeTheModuleIsNeverSentEvenFromAPlanMadeByHand)
{
    Plan.Asks[1].Before = {{0xF4, 0x56, 0x0A}};   // clear the trouble codes
    EXPECT_THROW(Run(), std::logic_error);
    for (const auto &frame : L.Written)
        EXPECT_TRUE(ReadOnlyMode(frame[2])) << ModeText(frame[2]);
}

TEST_F(Detection, AHybridEcmWhoseListMetTheRequestIsAskedAgainTwiceAtMost)
{
    std::ofstream(Dir / "H1.ald") << "[ALDL]\nMessageID=$80\nHybrid=Y\n[STREAM]\nName=H1\n[LENGTHS]\n$01=$95\n"
                                     "[WORDS]\nALDL=$01\n[MACROS]\nData_Stream=ALDL:*\n";
    Plan = PlanDetection(ListStreams({Dir.string()}));
    ASSERT_TRUE(Plan.Asks[0].Hybrid);
    for (const int garbled : {2, 3}) {
        SCOPED_TRACE(garbled);
        L = Line{};
        L.Modules = {{0x80, {0x80, {{-1, 0x95 - 0x56}}, true, 0x56, garbled}}};
        const TDetectResult r = Run();
        const auto asked = std::count_if(L.Written.begin(), L.Written.end(),
                                         [](const std::vector<uint8_t> &f) { return f[0] == 0x80; });
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(Names(r.Fits), garbled < 3 ? std::vector<std::string>{"H1"} : std::vector<std::string>{});
    }
    // Another module's garbled echo is not asked again (its silence and its request spoiled).
    L = Line{};
    L.Modules = {{0xF4, {0xF4, {{0, 0x95 - 0x56}}, true, 0x56, 2}}};
    Run();
    EXPECT_EQ(std::count_if(L.Written.begin(), L.Written.end(),
                            [](const std::vector<uint8_t> &f) { return f[0] == 0xF4 && f[2] == 0x01; }),
              1);
}

} // namespace
