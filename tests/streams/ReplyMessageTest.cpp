// The message of an exchange: read from its request, named by mode items,
// and handed by the live runner to the views with each reply.
#include "AldlRun.h"
#include "FakeHost.h"
#include "FakeSerial.h"
#include "ReplyMessage.h"

#include <gtest/gtest.h>

namespace {

using B = std::vector<uint8_t>;

// A message is present only when a byte stands between the mode and the checksum, so the shortest
// request with one has five bytes. In F4 56 00 B6 the fourth byte is the checksum and must not be
// read as message $B6.
TEST(RequestMessage, TheFirstDataByteOfARequest)
{
    const struct {
        B request;
        std::optional<uint8_t> message;
    } cases[] = {
        {{0xF4, 0x57, 0x01, 0x00, 0xB4}, 0},
        {{0xF4, 0x57, 0x01, 0x06, 0xAE}, 6},
        {{0xF4, 0x58, 0x02, 0xC0, 0x40, 0xB2}, 0xC0},   // a memory read: its address's high byte
        {{0xF4, 0x56, 0x00, 0xB6}, std::nullopt},        // mode only
        {{0xF4, 0x56, 0x01}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RequestMessage(c.request), c.message) << ::testing::PrintToString(c.request);
}

// ReadModeItem returns the reason for a refusal, or an empty string on success, and hands the
// numbers back through its two reference arguments.
TEST(ModeItem, ModeAndMessage)
{
    const struct {
        const char *text;
        int mode;
        std::optional<int> message;
    } good[] = {
        {"$01", 1, std::nullopt}, {"1", 1, std::nullopt}, {"$01/2", 1, 2},  {"1/$06", 1, 6},
        {"255/255", 255, 255},    {"0/0", 0, 0},          {" 1/ 2", 1, 2},
    };
    // Both start with values no good case expects. The 99 shows that an item without a "/" clears
    // the message instead of leaving the caller's old one.
    for (const auto &c : good) {
        int mode = -1;
        std::optional<int> message = 99;
        EXPECT_EQ(ReadModeItem(c.text, mode, message), "") << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    const char *const Mode = "The mode must be a number from 0 to 255";
    const char *const Message = "The message after the \"/\" must be a number from 0 to 255";
    const struct {
        const char *text;
        const char *reason;
    } bad[] = {
        {"", Mode},       {"/2", Mode},        {"256/1", Mode},  {"one/1", Mode}, {"1/", Message},
        {"1/256", Message}, {"1/-1", Message}, {"1/2/3", Message}, {"1/x", Message},
    };
    // On failure both arguments must keep what they held, even when the mode itself was readable,
    // as in "1/256": 7 and 8 have to survive.
    for (const auto &c : bad) {
        int mode = 7;
        std::optional<int> message = 8;
        EXPECT_EQ(ReadModeItem(c.text, mode, message), c.reason) << c.text;
        EXPECT_EQ(mode, 7) << c.text;
        EXPECT_EQ(message, 8) << c.text;
    }
}

// A definition without a message reads any reply of its mode, with or without a message. One that
// names a message needs that very message, and a reply with none does not count as message 0.
TEST(ModeItem, WhichRepliesADefinitionReads)
{
    const struct {
        int mode;
        std::optional<int> message;
        uint8_t replyMode;
        std::optional<uint8_t> replyMessage;
        bool reads;
    } cases[] = {
        {1, std::nullopt, 1, std::nullopt, true}, {1, std::nullopt, 1, 2, true},  {1, std::nullopt, 2, 0, false},
        {1, 2, 1, 2, true},                       {1, 2, 1, 0, false},            {1, 2, 1, std::nullopt, false},
        {1, 0, 1, std::nullopt, false},           {1, 2, 2, 2, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadsReply(c.mode, c.message, c.replyMode, c.replyMessage), c.reads)
            << c.mode << "/" << c.message.value_or(-1) << " for " << int(c.replyMode) << "/"
            << (c.replyMessage ? int(*c.replyMessage) : -1);
}

// Each passed reply's message and first data byte, as a view sees them.
struct MessageView : IRunView {
    std::vector<std::pair<std::optional<uint8_t>, int>> passed;
    void Line(LineKind, std::string_view) override {}
    void Errors(int) override {}
    void Poll() override {}
    void Pause(int) override {}
    void Clear() override {}
    void Passed(const TAldl &link) override
    {
        // A reply without data is recorded as -1, which no data byte can equal, and DataBuf is
        // left unread because it may hold bytes of an earlier reply.
        passed.emplace_back(PassedMessage(link), link.DataLen > 0 ? link.DataBuf[0] : -1);
    }
};

// The checksum covers the bytes before it and brings the sum's low byte to zero: F4+57+01+00 is
// $14C, so B4 is appended.
B WithChecksum(B frame)
{
    frame.push_back(TAldl::Checksum(frame.data(), static_cast<int32_t>(frame.size())));
    return frame;
}

// The module's side of one exchange: the request echoed, then a reply of
// that mode with `data`.
void Answer(const B &frame, const B &data)
{
    // The echo comes first because the link shares one line for both directions and reads its own
    // request back before the reply.
    B bytes = WithChecksum(frame);
    // The length byte is $56 plus the number of data bytes, so {10} gives $57 and an empty reply
    // $56. The mode is copied from the third byte of the request.
    B reply = {0xF4, static_cast<uint8_t>(0x56 + data.size()), frame[2]};
    reply.insert(reply.end(), data.begin(), data.end());
    reply = WithChecksum(reply);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    fakeserial::Queue(bytes);
}

// The link is given the address of host, so host must stay declared before it: members are built
// in that order and destroyed in reverse.
struct PassedMessages : ::testing::Test {
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};
    MessageView view;
    TRunControl control;
    RunStats stats;
    RunValues values;
    // The queue of serial bytes is reached through free functions and lives outside the fixture,
    // so it is emptied here to keep one test's leftovers out of the next.
    void SetUp() override { fakeserial::Reset(); }
};

// The replies themselves carry no message number, so the right one can come only from the request
// each reply answers.
TEST_F(PassedMessages, AMacroCyclingMessagesGivesEachReplyItsRequestsMessage)
{
    link.Macro->Compile({"Cycle=GetBus,(ALDL,Msg0),(ALDL,Msg2),(ALDL,Msg0)"},
                        {"GetBus=$00", "ALDL=$01", "Msg0=$00", "Msg2=$02"});
    // All the answers are queued before the run, and must follow the order in which the macro
    // sends its requests.
    Answer({0xF4, 0x56, 0x00}, {});
    Answer({0xF4, 0x57, 0x01, 0x00}, {10});
    Answer({0xF4, 0x57, 0x01, 0x02}, {12});
    Answer({0xF4, 0x57, 0x01, 0x00}, {20});
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, [] { return true; }, stats));
    EXPECT_EQ(stats.Errors, 0);
    using P = std::pair<std::optional<uint8_t>, int>;
    // GetBus sends a mode alone, hence no message and no data. Message 0 appears twice with
    // different data, 10 and 20, which shows that the second round is paired with its own reply.
    EXPECT_EQ(view.passed, (std::vector<P>{{std::nullopt, -1}, {0, 10}, {2, 12}, {0, 20}}));
}

TEST_F(PassedMessages, ATypedCommandCarriesItsMessage)
{
    // The checksum is worked out here because a typed command has to include it. It is appended in
    // decimal: F4+57+01+04 is $150, so the command ends in 176, that is $B0.
    const B request = WithChecksum({0xF4, 0x57, 0x01, 0x04});
    Answer({0xF4, 0x57, 0x01, 0x04}, {44});
    ASSERT_TRUE(RunCommand(link, view, control, values, "$F4,$57,$01,$04," + std::to_string(request.back()), stats));
    using P = std::pair<std::optional<uint8_t>, int>;
    EXPECT_EQ(view.passed, (std::vector<P>{{4, 44}}));
}

TEST_F(PassedMessages, ChatterHasNoneWhateverRequestWasSentBefore)
{
    // A complete request for message 4 is left in the link's buffer. If chatter were matched to
    // it, the view would be told 4 instead of no message.
    const B request = WithChecksum({0xF4, 0x57, 0x01, 0x04});
    std::copy(request.begin(), request.end(), link.ReqBuf);
    link.ReqLen = static_cast<int32_t>(request.size());
    // Records the packet first and then asks the run to stop, so the test ends after one packet.
    // The control pointer must be set before the run starts.
    struct StopAfterOne : MessageView {
        TRunControl *control = nullptr;
        void Passed(const TAldl &l) override
        {
            MessageView::Passed(l);
            control->RequestStop();
        }
    } chatter;
    chatter.control = &control;
    fakeserial::Queue({0xF4, 0x57, 0x01});
    // Matches the three bytes queued above, so they make up exactly one packet.
    values.PacketSize = 3;
    ASSERT_TRUE(RunChatter(link, chatter, control, values, stats));
    ASSERT_EQ(chatter.passed.size(), 1u);
    EXPECT_EQ(chatter.passed[0].first, std::nullopt);
}

} // namespace
