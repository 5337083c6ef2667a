// Whole brivano-run runs against the simulated module on a pseudo-terminal
// mapped as port 1: the lines and logs the window's runner gives for the same
// run, the exit status of every outcome, Ctrl+C, and an EPROM image.
#include "SimRun.h"

#include "Aldl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Help tab's identifiers and examples, and a read of the whole EPROM.
const char *const Profile = "[ALDL]\nMessageID=$F4\nBaseLength=$56\nWait=0\nPktSize=7\nCommand=$F4,$56,$00,$B6\n"
                            "[WORDS]\nGetBus=$00\nALDL=$01\nFormat_0=$00\nClrMalf=$0a\nBlockMode=$02\n"
                            "BlockStart=$C000\nBlockLength=$40\nBlockIters=3\nDump=$03\nEpromStart=$8000\n"
                            "EpromBlocks=512\n"
                            "[MACROS]\nALDL_0=GetBus,(ALDL,Format_0):3\nClear_Malf_Codes=GetBus,ClrMalf\n"
                            "Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters\n"
                            "Dump_Bytes=GetBus,(Dump,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):3\n"
                            "Read_32K=GetBus,(BlockMode,EpromStart+BlockLength):EpromBlocks\n"
                            "Endless=($00):*\n";
// Generous time-outs: they only end broken exchanges on a busy machine.
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=200\nt2=20\nt3=500\n";

using simrun::Lines;
using simrun::Result;
using simrun::Slurp;
using simrun::Spit;
using simrun::StartsWith;

class SimRun : public simrun::Fixture {
protected:
    void SetUp() override
    {
        Spit(dir / "vs.ald", Profile);
        Spit(dir / "Dashmere.ini", Settings);
    }
    void Start(std::vector<std::string> args = {})
    {
        args.insert(args.end(), {"--dump-image", dir / "memory.bin", "--baud", "115200"});
        StartModule(args);
    }
    Bytes Memory() const
    {
        const std::string s = Slurp(dir / "memory.bin");
        return {s.begin(), s.end()};
    }
};

// "Recv: " and a reply with its checksum, in hex.
std::string Recv(const Bytes &head, const Bytes &data)
{
    Bytes all = head;
    all.insert(all.end(), data.begin(), data.end());
    TAldl link;
    link.Radix = 16;
    all.push_back(TAldl::Checksum(all.data(), static_cast<int32_t>(all.size())));
    return link.BytesToText(all.data(), static_cast<int32_t>(all.size()));
}

TEST_F(SimRun, CommandFromTheProfileAndTyped)
{
    Start();
    Result r = Run({"--command"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
    EXPECT_EQ(r.err, "brivano-run: 1 exchange, 0 errors, 8 bytes received, " + r.err.substr(r.err.rfind(", ") + 2));
    r = Run({"--command", "244,86,0,182", "--dec"});
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Send: 244,86,0,182", "Recv: 244,86,0,182"}));

    // Stored values are read as the window reads them: a port that is no
    // number is port 1, a message ID that is no number checks replies against 244.
    Spit(dir / "odd.ini", "[PORT]\nport=abc\nt1=200\nt2=20\nt3=500\n");
    Spit(dir / "odd.ald", "[ALDL]\nMessageID=nonsense\nCommand=$F4,$56,$00,$B6\n");
    r = Run({"--settings", dir / "odd.ini", "--profile", dir / "odd.ald", "--command"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
}

TEST_F(SimRun, HelpMacrosLinesAndLogsAsThePane)
{
    Start();
    // Clear_Malf_Codes: two exact exchanges, in every log format.
    Result r = Run({"--macro", "Clear_Malf_Codes", "--log", dir / "c.alt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "$F4,$56,$0A,$AC",
                                                   "Recv: $F4,$56,$0A,$AC"}));
    EXPECT_EQ(Slurp(dir / "c.alt"), "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n"
                                    "Send: $F4,$56,$0A,$AC\r\nRecv: $F4,$56,$0A,$AC\r\n");
    r = Run({"--macro", "Clear_Malf_Codes", "--log", dir / "c.alg", "-q"});
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(Slurp(dir / "c.alg"), "\r\n\r\n");   // no data bytes in these replies

    // Get_64_Bytes: three blocks of the module's memory at $C000.
    r = Run({"--macro", "Get_64_Bytes", "--log", dir / "g.alb"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes memory = Memory();
    std::vector<std::string> expected = {"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"};
    std::string alb = std::string("\xF4\x56\x00\xB6", 4);
    for (int block = 0; block < 3; ++block) {
        const unsigned at = 0xC000 + 64 * block;
        Bytes request = {0xF4, 0x58, 0x02, static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at)};
        request.push_back(TAldl::Checksum(request.data(), 5));
        TAldl link;
        link.Radix = 16;
        expected.push_back(link.BytesToText(request.data(), 6));
        const Bytes data(memory.begin() + at, memory.begin() + at + 64);
        expected.push_back("Recv: " + Recv({0xF4, 0x96, 0x02}, data));
        Bytes reply = {0xF4, 0x96, 0x02};
        reply.insert(reply.end(), data.begin(), data.end());
        reply.push_back(TAldl::Checksum(reply.data(), 67));
        alb.append(reply.begin(), reply.end());
    }
    EXPECT_EQ(r.lines(), expected);
    EXPECT_EQ(Slurp(dir / "g.alb"), alb);

    // Dump_Bytes: six addresses a step, in decimal.
    r = Run({"--macro", "Dump_Bytes", "--dec"});
    ASSERT_EQ(r.lines().size(), 8u);
    EXPECT_EQ(r.lines()[2], "244,98,3,0,0,0,1,0,2,0,3,0,4,0,5,152");
    std::string dump = "Recv: 244,92,3";
    unsigned sum = 0xF4 + 92 + 3;
    for (int a = 0; a < 6; ++a) {
        dump += "," + std::to_string(memory[a]);
        sum += memory[a];
    }
    EXPECT_EQ(r.lines()[3], dump + "," + std::to_string((256 - sum % 256) % 256));

    // ALDL_0: the data stream changes as the engine runs; the frames do not.
    r = Run({"--macro", "ALDL_0"});
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 8u);
    for (int step = 1; step < 4; ++step) {
        EXPECT_EQ(lines[2 * step], "$F4,$57,$01,$00,$B4");
        EXPECT_TRUE(StartsWith(lines[2 * step + 1], "Recv: $F4,$95,$01,$")) << lines[2 * step + 1];
        EXPECT_EQ(std::count(lines[2 * step + 1].begin(), lines[2 * step + 1].end(), ','), 66);
    }
}

TEST_F(SimRun, ChatterPacketsUntilTheCount)
{
    Start({"--chatter", "20"});
    const Result r = Run({"--chatter", "--count", "5", "--log", dir / "chatter.alb"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 5u);
    // Seven bytes a packet; a packet need not start where the module's frame does.
    std::string stream;
    for (const std::string &line : lines) {
        EXPECT_TRUE(StartsWith(line, "Recv: $")) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 6) << line;
        stream += line.substr(6) + ",";
    }
    EXPECT_NE(stream.find("$F4,$59,$00,"), std::string::npos) << stream;
    EXPECT_NE(r.err.find("5 exchanges, 0 errors, 35 bytes received"), std::string::npos) << r.err;
    const std::string alb = Slurp(dir / "chatter.alb");
    ASSERT_EQ(alb.size(), 35u);   // the packets as read, back to back
    EXPECT_NE(alb.find(std::string("\xF4\x59\x00", 3)), std::string::npos);
}

TEST_F(SimRun, EveryFaultGivesThePanesLinesAndStatusOne)
{
    struct Case {
        const char *fault;
        std::vector<std::string> lines;   // a trailing "*" stands for the module's memory
    };
    const std::string sent = "Send: $F4,$58,$02,$C0,$00,$F2";
    const std::string echo = "Echo: $F4,$58,$02,$C0,$00,$F2";
    const Case cases[] = {
        {"bad-checksum:1", {sent, "Error: Invalid Checksum", echo, "Head: $F4,$96,$02", "Data: *", "CSum: $*"}},
        {"short:1", {sent, "Error: Reply message is short by: 32 bytes", echo, "Head: $F4,$96,$02", "Data: *", "CSum: "}},
        {"wrong-id:1", {sent, "Error: Invalid message ID received: $F5", echo, "Head: $F5,$96,$02", "Data: ", "CSum: "}},
        {"wrong-mode:1",
         {sent, "Error: Reply mode: $03 is different to request mode: $02", echo, "Head: $F4,$96,$03", "Data: ",
          "CSum: "}},
        {"bad-length:1",
         {sent, "Error: Reply length: $FFFFFFFF(-1) is invalid", echo, "Head: $F4,$55,$02", "Data: ", "CSum: "}},
        {"silence:1", {sent, "Error: Request was not echoed", "Echo: ", "Head: ", "Data: ", "CSum: "}},
        {"echo-diff:1",
         {sent, "Error: Echoed request is different from actual request", "Echo: $F4,$58,$FD,$C0,$00,$F2", "Head: ",
          "Data: ", "CSum: "}},
        {"no-echo:1", {sent, "Error: Echoed request is different from actual request", "Echo: $F4,$96,$02,*",
                       "Head: ", "Data: ", "CSum: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Start({"--fault", c.fault});
        const std::string log = dir / (std::string(c.fault).substr(0, std::string(c.fault).find(':')) + ".alt");
        const Result r = Run({"--command", "$F4,$58,$02,$C0,$00,$F2", "--log", log});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("1 exchange, 1 error, "), std::string::npos) << r.err;
        const auto got = r.lines();
        ASSERT_EQ(got.size(), c.lines.size()) << r.out;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::string &want = c.lines[i];
            if (want.back() == '*')
                EXPECT_EQ(got[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
            else
                EXPECT_EQ(got[i], want);
        }
        // The trace log holds the same lines, the request labelled "Sent: ".
        std::string trace = "Sent: " + got[0].substr(6) + "\r\n";
        for (std::size_t i = 1; i < got.size(); ++i)
            trace += got[i] + "\r\n";
        EXPECT_EQ(Slurp(log), trace);
    }
}

TEST_F(SimRun, RunsThatCannotStartSayWhyWithStatusTwo)
{
    Start();
    // A port mapped to nothing.
    std::filesystem::create_symlink(dir / "no-such-device", dir / "config/brivano/ports/com2");
    Result r = Run({"--command", "--port", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(StartsWith(r.err, "Error: 20003 Can't create connection to com port.\nWindows error: ")) << r.err;
    EXPECT_TRUE(r.out.empty());

    Spit(dir / "bad.ald", "[MACROS]\nBad=(GetBus\n");
    r = Run({"--profile", dir / "bad.ald", "--macro", "Bad"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Line 0 - Macro: Bad\nError: Invalid value: (GetBus\nIn item: (GetBus.\n");

    r = Run({"--macro", "Nope"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find(" (")),
              "brivano-run: the profile " + dir / "vs.ald" + " has no macro named \"Nope\"");

    Spit(dir / "kept.alt", "yesterday's drive");
    r = Run({"--command", "--log", dir / "kept.alt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brivano-run: the log " + dir / "kept.alt" + " already exists; --force replaces it\n");
    EXPECT_EQ(Slurp(dir / "kept.alt"), "yesterday's drive");
    r = Run({"--command", "--log", dir / "kept.alt", "--force"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Slurp(dir / "kept.alt"), "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n");

    r = Run({"--command", "--log", dir / "no/such/folder.alt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't create log file: " + dir / "no/such/folder.alt" + ". Error: 2\n");

    // Nothing was left open: the port works for the next run.
    EXPECT_EQ(Run({"--command"}).status, 0);
}

TEST_F(SimRun, ImageOfA32KRead)
{
    // Memory no two blocks of which look alike, so a block out of place shows.
    Bytes memory(65536);
    std::mt19937 random(20240611);
    for (auto &b : memory)
        b = static_cast<std::uint8_t>(random());
    Spit(dir / "given.bin", std::string(memory.begin(), memory.end()));
    Start({"--image", dir / "given.bin"});
    Result r = Run({"--macro", "Read_32K", "--image", dir / "eprom.bin", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "eprom.bin"), std::string(memory.begin() + 0x8000, memory.end()));
    EXPECT_NE(r.err.find("513 exchanges, 0 errors"), std::string::npos) << r.err;

    // An existing image is kept unless --force.
    r = Run({"--macro", "Get_64_Bytes", "--image", dir / "eprom.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Slurp(dir / "eprom.bin").size(), 32768u);
}

TEST_F(SimRun, ImageNotWrittenWhenAnExchangeFailed)
{
    Start({"--fault", "short:2"});
    const Result r = Run({"--macro", "Get_64_Bytes", "--image", dir / "part.bin", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No image written."), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "part.bin"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Dashmere.ini", "config", "memory.bin", "vs.ald"}));
}

// The program itself, so that a real signal reaches it.
TEST_F(SimRun, InterruptMidMacroLeavesACompleteLogAndAClosedPort)
{
    Start();
    ecmsim::harness::SimProcess run(RUN_BINARY,
                                    {"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro",
                                     "Endless", "--wait", "5", "--log", dir / "endless.alt"},
                                    {{"XDG_CONFIG_HOME", dir / "config"}});
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(run.readLine().has_value());
    run.signal(SIGINT);
    ASSERT_EQ(run.waitExit(), std::optional<int>(0));
    std::vector<std::string> printed;
    while (auto line = run.readLine(1000))
        printed.push_back(*line);
    // Every exchange made is in the log, whole: its request and its reply.
    const std::string log = Slurp(dir / "endless.alt");
    ASSERT_FALSE(log.empty());
    const auto logLines = Lines(log);
    ASSERT_EQ(logLines.size() % 2, 0u);
    for (std::size_t i = 0; i < logLines.size(); i += 2) {
        EXPECT_EQ(logLines[i], "Send: $F4,$56,$00,$B6\r");
        EXPECT_EQ(logLines[i + 1], "Recv: $F4,$56,$00,$B6\r");
    }
    EXPECT_GE(logLines.size(), 6u);
    // The port was given back: the next run opens it.
    EXPECT_EQ(Run({"--command"}).status, 0);
}

TEST_F(SimRun, SecondInterruptEndsAtOnceAndClosesThePort)
{
    // The second request gets no answer, and the read waits a minute for one.
    Start({"--fault", "silence:2"});
    Spit(dir / "slow.ini", "[PORT]\nport=1\nt1=0\nt2=0\nt3=60000\n");
    ecmsim::harness::SimProcess run(RUN_BINARY,
                                    {"--profile", dir / "vs.ald", "--settings", dir / "slow.ini", "--macro",
                                     "Endless", "--log", dir / "cut.alt"},
                                    {{"XDG_CONFIG_HOME", dir / "config"}});
    for (const char *line : {"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "$F4,$56,$00,$B6"})
        ASSERT_EQ(run.readLine(), std::optional<std::string>(line));
    // Two different signals, so that neither can be merged into the other.
    run.signal(SIGINT);
    run.signal(SIGTERM);
    const auto status = run.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(*status == 128 + SIGTERM || *status == 128 + SIGINT) << *status;   // whichever came second
    EXPECT_EQ(Slurp(dir / "cut.alt"), "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n");
    // The port opens again (the module may silence this request too: opening is what counts).
    EXPECT_NE(Run({"--command"}).status, 2);
}

}  // namespace
