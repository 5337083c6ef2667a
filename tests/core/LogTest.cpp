/*
 * Checks the log that TAldl keeps of its exchanges: OpenLog picks a format from the file name's
 * extension, LogExchange and LogError append records, and the tests compare the file byte for
 * byte. The fixture gives every test a fresh directory and a link whose replies come from the
 * scripted serial port. Good fills the link's request buffer and Bad sends what is there, so Bad
 * needs a Good before it.
 */
#include "Aldl.h"
#include "FakeHost.h"
#include "FakeSerial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &p)
{
    // Binary mode keeps the \r\n pairs as written. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Log : public ::testing::Test {
protected:
    fs::path dir;
    // Declared before link, which is given its address, so it is built first and destroyed last.
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};

    void SetUp() override
    {
        // The process id and test name keep runs that share the temp directory apart.
        dir = fs::temp_directory_path() / ("brivano-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover log would make OpenLog ask its replace question, which most tests don't
        // expect.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fakeserial::Reset();
        link.Radix = 16;
    }
    void TearDown() override
    {
        link.CloseLog();
        fs::remove_all(dir);
    }
    std::string P(const std::string &name) { return (dir / name).string(); }

    // A successful mode-2 exchange with two data bytes, and a failed one (short reply).
    void Good()
    {
        // The checksum brings the byte sum to 0 modulo 256: F4+58+02+C0+00 = 20E, and 0E+F2 = 100.
        const uint8_t req[] = {0xF4, 0x58, 0x02, 0xC0, 0x00, 0xF2};
        std::copy(std::begin(req), std::end(req), link.ReqBuf);
        link.ReqLen = 6;
        fakeserial::Queue({0xF4, 0x58, 0x02, 0x11, 0x22, 0x7F});
        link.Transact(false, 244, 86);
        link.LogExchange();
    }
    void Bad()
    {
        // The length byte 0x5A less the base 86 (0x56) announces 4 data bytes. One comes, so the
        // error says short by 3; the absent checksum is not counted.
        fakeserial::Queue({0xF4, 0x5A, 0x02, 0x11});
        try {
            link.Transact(false, 244, 86);
            FAIL() << "the short reply should fail";
        } catch (const EAldl &e) {
            link.LogError(e.what());
        }
    }
    void Chatter(std::vector<uint8_t> bytes)
    {
        fakeserial::Queue(bytes);
        ReadChatter(link, 12);
        // ReplyLen is 0 when nothing came and -1 when the read failed; neither makes a record
        // here.
        if (link.ReplyLen > 0)
            link.LogExchange();
    }
};

const std::string GoodTrace = "Send: $F4,$58,$02,$C0,$00,$F2\r\nRecv: $F4,$58,$02,$11,$22,$7F\r\n";
const std::string BadTrace = "Sent: $F4,$58,$02,$C0,$00,$F2\r\nError: Reply message is short by: 3 bytes\r\n"
                             "Echo: \r\nHead: $F4,$5A,$02\r\nData: $11\r\nCSum: \r\n";

TEST_F(Log, FormatsByExactExtension)
{
    const std::string alb = std::string("\xF4\x58\x02\x11\x22\x7F", 6);
    const std::string trace = GoodTrace + BadTrace + GoodTrace;
    // Mode 0 writes the data bytes as text, mode 1 the raw reply, mode 2 the full trace. The match
    // is case-sensitive and looks at the file name, not its directories. Bad leaves a record in
    // the trace alone.
    const struct {
        const char *name;
        uint8_t mode;
        std::string content;
    } cases[] = {
        {"data.alg", 0, "$11,$22\r\n$11,$22\r\n"},
        {"raw.alb", 1, alb + alb},
        {"trace.alt", 2, trace},
        {"CAPTURE.ALG", 2, trace},
        {"capture.txt", 2, trace},
        {"noextension", 2, trace},
        {"dir.alg.d/log", 2, trace},
        {"run.1.alg", 0, "$11,$22\r\n$11,$22\r\n"},   // the last extension decides
        {"run.alg.alt", 2, trace},
    };
    fs::create_directories(dir / "dir.alg.d");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(link.OpenLog(P(c.name)));
        EXPECT_EQ(link.LogMode, c.mode);
        Good();
        Bad();
        Good();
        link.CloseLog();
        EXPECT_EQ(ReadFile(P(c.name)), c.content);
    }
}

TEST_F(Log, ChatterRecords)
{
    link.ReqLen = 0;
    ASSERT_TRUE(link.OpenLog(P("c.alg")));
    Chatter({1, 2, 3});
    Chatter({});     // nothing came: no record
    Chatter({4});
    link.CloseLog();
    EXPECT_EQ(ReadFile(P("c.alg")), "\r\n\r\n") << "a chatter packet has no data part";

    ASSERT_TRUE(link.OpenLog(P("c.alb")));
    Chatter({1, 2, 3});
    Chatter({4});
    link.CloseLog();
    EXPECT_EQ(ReadFile(P("c.alb")), std::string("\x01\x02\x03\x04"));

    ASSERT_TRUE(link.OpenLog(P("c.alt")));
    Chatter({1, 2});
    // Chatter sends nothing, yet the trace's Send line shows whatever request the buffer holds.
    link.ReqLen = 2;
    link.ReqBuf[0] = 0xF4;
    link.ReqBuf[1] = 0x56;
    Chatter({3});
    // Reads are counted from the last Reset, so the number made so far plus one is the next read.
    fakeserial::S().failReadNumber = static_cast<int>(fakeserial::S().readSizes.size()) + 1;
    ReadChatter(link, 12);
    ASSERT_EQ(link.ReplyLen, -1);
    link.LogError("Can't read from COM port.");
    link.CloseLog();
    EXPECT_EQ(ReadFile(P("c.alt")), "Send: \r\nRecv: $01,$02\r\n"
                                    "Send: $F4,$56\r\nRecv: $03\r\n"
                                    "Sent: $F4,$56\r\nError: Can't read from COM port.\r\nEcho: \r\nHead: \r\nData: \r\nCSum: \r\n");
}

TEST_F(Log, RadixSwitchChangesFollowingLinesOnly)
{
    ASSERT_TRUE(link.OpenLog(P("mix.alt")));
    Good();
    // Radix is applied as a record is written, so one file can hold both notations.
    link.Radix = 10;
    Good();
    link.CloseLog();
    EXPECT_EQ(ReadFile(P("mix.alt")), GoodTrace + "Send: 244,88,2,192,0,242\r\nRecv: 244,88,2,17,34,127\r\n");
}

TEST_F(Log, ASecondLogReplacesTheFirst)
{
    ASSERT_TRUE(link.OpenLog(P("one.alt")));
    Good();
    ASSERT_TRUE(link.OpenLog(P("two.alg")));
    Good();
    Good();
    link.CloseLog();
    EXPECT_EQ(ReadFile(P("one.alt")), GoodTrace);
    EXPECT_EQ(ReadFile(P("two.alg")), "$11,$22\r\n$11,$22\r\n");
}

TEST_F(Log, ReplaceQuestion)
{
    { std::ofstream(P("old.alt")) << "keep me"; }
    host.answerYes = false;
    EXPECT_FALSE(link.OpenLog(P("old.alt")));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "Log file...|File " + P("old.alt") + " already exists. Do you want to replace it?");
    // A refusal leaves no log open, which is why the Good below writes nothing.
    EXPECT_TRUE(link.LogFileName.empty());
    EXPECT_EQ(ReadFile(P("old.alt")), "keep me");
    Good();   // no log: nothing is written anywhere
    EXPECT_EQ(ReadFile(P("old.alt")), "keep me");

    host.answerYes = true;
    ASSERT_TRUE(link.OpenLog(P("old.alt")));
    // Read while the log is still open: OpenLog itself empties the file, not the first record.
    EXPECT_EQ(ReadFile(P("old.alt")), "") << "Yes empties the file first";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Log, FailuresToCreateAndToWrite)
{
    EXPECT_FALSE(link.OpenLog(P("missing/sub/x.alt")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Can't create log file: " + P("missing/sub/x.alt") + ". Error: " + std::to_string(ENOENT));
    EXPECT_TRUE(link.LogFileName.empty());

    // A full device: the write raises the platform's input/output error, not EAldl.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // /dev/full exists, so OpenLog asks before it opens it.
    host.answerYes = true;
    ASSERT_TRUE(link.OpenLog("/dev/full"));
    try {
        Good();
        FAIL() << "a write to a full device must fail";
    } catch (const EAldl &) {
        FAIL() << "not an exchange failure";
    } catch (const std::system_error &e) {
        // The error comes out of Good, so the record reaches the device during LogExchange rather
        // than at CloseLog.
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    EXPECT_EQ(link.LogFileName, "/dev/full") << "the log stays open";
}

} // namespace
