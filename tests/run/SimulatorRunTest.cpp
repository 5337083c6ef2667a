// Whole brivano-run runs against the simulated module on a pseudo-terminal
// mapped as port 1: the lines and logs the window's runner gives for the same
// run, the exit status of every outcome, Ctrl+C, and an EPROM image.
#include "SimRun.h"

#include "Aldl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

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
                            "Endless=($00):*\nOne_Block=GetBus,(BlockMode,BlockStart+BlockLength):1\n"
                            "Skippable=GetBus:*,ClrMalf\n";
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
    // Then the device and what to do, as the Port tab says it.
    EXPECT_NE(r.err.find("\nPort 2 is " + dir / "config/brivano/ports/com2" + ": no such device"), std::string::npos)
        << r.err;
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
    EXPECT_EQ(r.err, "brivano-run: cannot create the log " + dir / "no/such/folder.alt" +
                         ": No such file or directory\n");

    // Nothing was left open: the port works for the next run.
    EXPECT_EQ(Run({"--command"}).status, 0);
}

// The folder's regular files and what they hold, to see that nothing changed.
std::map<std::string, std::string> Contents(const TempFolder &dir)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : dir.names())
        files[name] = std::filesystem::is_regular_file(dir / name) ? Slurp(dir / name) : "(folder)";
    return files;
}

// Runs refused before the port opens, and a port that does not open: status 2,
// the reason, and every file as it was (the module answers, so a run that
// started would have written).
TEST_F(SimRun, RunsThatDoNotStartChangeNoFile)
{
    Start();
    const std::string values = dir / "values.ald";
    Spit(values, std::string(Profile) + "[VALUES]\nCounter=$01, 0\n");
    Spit(dir / "kept.alt", "yesterday's drive");
    Spit(dir / "kept.csv", "yesterday's values");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "no-such-device", dir / "config/brivano/ports/com2");
    struct Case {
        std::vector<std::string> args;
        std::string says;   // the start of standard error
    };
    const Case cases[] = {
        {{"--command", "--profile", values, "--log", dir / "x.alt", "--csv", dir / "./x.alt", "-f"},
         "brivano-run: the log " + dir / "x.alt" + " and the CSV file " + dir / "./x.alt" +
             " are the same file; choose another for the CSV file\n"},
        {{"--command", "--profile", values, "--csv", dir / "sub/../values.ald", "-f"},
         "brivano-run: the profile " + values + " and the CSV file " + dir / "sub/../values.ald" +
             " are the same file"},
        {{"--command", "--log", dir / "Dashmere.ini", "-f"}, "brivano-run: the settings " + dir / "Dashmere.ini" +
                                                                 " and the log " + dir / "Dashmere.ini" + " are"},
        {{"--macro", "One_Block", "--log", dir / "kept.alt", "--image", dir / "sub/../kept.alt", "-f"},
         "brivano-run: the log " + dir / "kept.alt" + " and the image " + dir / "sub/../kept.alt" + " are"},
        {{"--macro", "One_Block", "--image", dir / "no/eprom.bin"},
         "brivano-run: cannot create the image " + dir / "no/eprom.bin" + ": No such file or directory\n"},
        {{"--macro", "One_Block", "--image", dir / "kept.csv"},
         "brivano-run: the image " + dir / "kept.csv" + " already exists; --force replaces it\n"},
        {{"--macro", "One_Block", "--image", dir / "sub", "-f"},
         "brivano-run: the image " + dir / "sub" + " exists and is not a regular file"},
        {{"--command", "--csv", dir / "sub", "-f", "--profile", values},
         "brivano-run: the CSV file " + dir / "sub" + " names a folder"},
        {{"--command", "--profile", dir / "missing.ald"},
         "brivano-run: cannot read the profile " + dir / "missing.ald" + ": No such file or directory\n"},
        {{"--command", "--profile", dir / "sub"}, "brivano-run: the profile " + dir / "sub" + " is a folder, not a file\n"},
        {{"--command", "--settings", dir / "missing.ini"},
         "brivano-run: cannot read the settings " + dir / "missing.ini" + ": No such file or directory\n"},
        {{"--command", "--csv", dir / "new.csv"},
         "brivano-run: --csv would show nothing: the profile " + dir / "vs.ald" + " names no values"},
        {{"--command", "--values"}, "brivano-run: --values would show nothing: the profile"},
        // The port does not open: the old log and CSV are kept whole, and a new log is not made.
        {{"--command", "--port", "2", "--profile", values, "--log", dir / "kept.alt", "--csv", dir / "kept.csv", "-f"},
         "Error: 20003 "},
        {{"--command", "--port", "2", "--profile", values, "--log", dir / "new.alt", "--csv", dir / "new.csv"},
         "Error: 20003 "},
    };
    const auto before = Contents(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(StartsWith(r.err, c.says)) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Contents(dir), before);
    }
    // The port is free and the files as they were: the same run with the module's port works.
    const Result r = Run({"--command", "--profile", values, "--log", dir / "kept.alt", "--csv", dir / "kept.csv", "-f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(Slurp(dir / "kept.csv"), "Time (s),Counter\r\n"));
}

// --force replaces the log, the CSV file and the image in their old modes:
// one kept private stays private.  New ones get what the mask gives.
TEST_F(SimRun, ReplacedOutputsKeepTheirModes)
{
    Start();
    const std::string values = dir / "values.ald";
    Spit(values, std::string(Profile) + "[VALUES]\nCounter=$01, 0\n");
    const std::vector<std::string> names = {"out.alt", "out.csv", "out.bin"};
    const auto run = [&] {
        return Run({"--profile", values, "--macro", "One_Block", "-q", "-f", "--log", dir / names[0], "--csv",
                    dir / names[1], "--image", dir / names[2]});
    };
    const auto modeOf = [&](const std::string &name) {
        return static_cast<unsigned>(std::filesystem::status(dir / name).permissions());
    };
    for (const unsigned mode : {0600u, 0640u}) {
        SCOPED_TRACE(mode);
        for (const std::string &name : names) {
            Spit(dir / name, "yesterday's");
            std::filesystem::permissions(dir / name, static_cast<std::filesystem::perms>(mode));
        }
        const Result r = run();
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &name : names) {
            EXPECT_NE(Slurp(dir / name), "yesterday's") << name;
            EXPECT_EQ(modeOf(name), mode) << name;
        }
    }
    for (const std::string &name : names)
        std::filesystem::remove(dir / name);
    const mode_t mask = ::umask(027);
    const Result r = run();
    ::umask(mask);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string &name : names)
        EXPECT_EQ(modeOf(name), 0640u) << name;
}

// A bad named-values section stops only the runs that use values; the
// others say which file and section they skip.
TEST_F(SimRun, BadValuesStopOnlyTheRunsThatUseThem)
{
    Start();
    const std::string bad = dir / "bad-values.ald";
    Spit(bad, std::string(Profile) + "[VALUES]\nBoost=$01, 3-5, X*0.1, bar\n");
    const std::string why = "Line 0 - Value: Boost\nError: The two bytes of a 16-bit value must be neighbours\n"
                            "In item: 3-5.\n";
    const std::string section = "the section [VALUES] of " + bad;
    Result r = Run({"--profile", bad, "--command"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
    EXPECT_TRUE(StartsWith(r.err, "brivano-run: " + section + " is skipped (this run shows no values):\n" + why))
        << r.err;
    r = Run({"--profile", bad, "--macro", "Clear_Malf_Codes", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(r.err, "brivano-run: " + section + " is skipped")) << r.err;
    for (const std::vector<std::string> &uses :
         {std::vector<std::string>{"--command", "--values"}, {"--macro", "Endless", "--csv", dir / "v.csv"}}) {
        std::vector<std::string> args = {"--profile", bad};
        args.insert(args.end(), uses.begin(), uses.end());
        r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brivano-run: " + section + " cannot be used:\n" + why);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "v.csv"));
}

// An image is whole when every block has passed, whatever ended the run after that.
TEST_F(SimRun, ImageCompleteWhateverEndsTheRunAfterTheLastBlock)
{
    Start();
    const Bytes memory = Memory();
    const std::string block(memory.begin() + 0xC000, memory.begin() + 0xC040);
    struct Case {
        std::vector<std::string> args;
        int status;
        bool written;
    };
    const Case cases[] = {
        {{"--macro", "One_Block", "--count", "2"}, 0, true},                      // the limit after the last block
        // The limit in the last pause (steps at 0 and 0.6 s, pauses until 1.2 s).
        {{"--macro", "One_Block", "--wait", "600", "--seconds", "1"}, 0, true},
        {{"--macro", "One_Block"}, 0, true},
        {{"--macro", "Get_64_Bytes", "--count", "2"}, 1, false},   // two blocks of three left out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        std::filesystem::remove(dir / "block.bin");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--image", dir / "block.bin", "-q"});
        const Result r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(std::filesystem::exists(dir / "block.bin"), c.written) << r.err;
        if (c.written)
            EXPECT_EQ(Slurp(dir / "block.bin"), block);
        else
            EXPECT_NE(r.err.find("the run was ended before the macro's end\nNo image written."), std::string::npos)
                << r.err;
    }
}

// Zero time-outs wait for ever; a module that does not answer must not keep
// --seconds from ending the run (the read is given up).
TEST_F(SimRun, ZeroTimeOutsStillEndBySeconds)
{
    Start({"--fault", "silence:2"});
    const Result r = Run({"--macro", "Endless", "--t1", "0", "--t2", "0", "--t3", "0", "--seconds", "1", "--log",
                          dir / "zero.alt"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("2 exchanges, 1 error"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir / "zero.alt"), "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n"
                                       "Sent: $F4,$56,$00,$B6\r\nError: Request was not echoed\r\nEcho: \r\n"
                                       "Head: \r\nData: \r\nCSum: \r\n");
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

// The program itself, so that real signals reach it; standard error goes to
// `errFile`.
std::unique_ptr<ecmsim::harness::SimProcess> Tool(const TempFolder &dir, const std::vector<std::string> &args,
                                                  const std::string &errFile)
{
    std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" 2>\"$RUN_ERRORS\"", RUN_BINARY};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    return std::make_unique<ecmsim::harness::SimProcess>(
        "/bin/sh", shArgs,
        ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", dir / "config"}, {"RUN_ERRORS", errFile}});
}

// Every exchange made is in the trace log, whole: its request and its reply.
void ExpectWholeExchanges(const std::string &log, std::size_t atLeast)
{
    const auto logLines = Lines(log);
    ASSERT_EQ(logLines.size() % 2, 0u) << log;
    for (std::size_t i = 0; i < logLines.size(); i += 2) {
        EXPECT_EQ(logLines[i], "Send: $F4,$56,$00,$B6\r");
        EXPECT_EQ(logLines[i + 1], "Recv: $F4,$56,$00,$B6\r");
    }
    EXPECT_GE(logLines.size(), 2 * atLeast);
}

// Ctrl+C, a kill and a closed terminal all end the run as Stop does.
TEST_F(SimRun, StopSignalsLeaveACompleteLogASummaryAndAClosedPort)
{
    Start();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const auto run = Tool(dir,
                              {"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro", "Endless",
                               "--wait", "5", "--log", dir / "endless.alt", "-f"},
                              dir / "endless.err");
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(run->readLine().has_value());
        run->signal(sig);
        ASSERT_EQ(run->waitExit(), std::optional<int>(0));
        EXPECT_TRUE(StartsWith(Slurp(dir / "endless.err"), "brivano-run: ")) << Slurp(dir / "endless.err");
        EXPECT_NE(Slurp(dir / "endless.err").find(" exchanges, 0 errors, "), std::string::npos);
        ExpectWholeExchanges(Slurp(dir / "endless.alt"), 3);
        // The port was given back: the next run opens it.
        EXPECT_EQ(Run({"--command"}).status, 0);
    }
}

// `brivano-run ... | head -1`: the closed pipe ends the run as Stop does.
TEST_F(SimRun, AClosedOutputPipeEndsTheRunAsStopDoes)
{
    Start();
    const std::string script = "\"$0\" \"$@\" 2>\"$RUN_ERRORS\" | head -1 >/dev/null; echo ${PIPESTATUS[0]} >\"$RUN_STATUS\"";
    ecmsim::harness::SimProcess shell(
        "/bin/bash",
        {"-c", script, RUN_BINARY, "--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro",
         "Endless", "--wait", "5", "--log", dir / "piped.alt"},
        {{"XDG_CONFIG_HOME", dir / "config"}, {"RUN_ERRORS", dir / "piped.err"}, {"RUN_STATUS", dir / "status"}});
    ASSERT_EQ(shell.waitExit(), std::optional<int>(0));
    EXPECT_EQ(Slurp(dir / "status"), "0\n") << "not ended by SIGPIPE";
    EXPECT_NE(Slurp(dir / "piped.err").find(", 0 errors, "), std::string::npos) << Slurp(dir / "piped.err");
    ExpectWholeExchanges(Slurp(dir / "piped.alt"), 1);
    EXPECT_EQ(Run({"--command"}).status, 0);
}

// With every time-out off, a module that does not answer leaves a read
// waiting for ever: one signal still ends the run, the failed exchange logged.
TEST_F(SimRun, OneSignalEndsAReadThatWouldWaitForEver)
{
    Start({"--fault", "silence:2"});
    Spit(dir / "zero.ini", "[PORT]\nport=1\nt1=0\nt2=0\nt3=0\n");
    const auto run = Tool(dir,
                          {"--profile", dir / "vs.ald", "--settings", dir / "zero.ini", "--macro", "Endless", "--log",
                           dir / "zero.alt"},
                          dir / "zero.err");
    for (const char *line : {"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "$F4,$56,$00,$B6"})
        ASSERT_EQ(run->readLine(), std::optional<std::string>(line));
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitExit(), std::optional<int>(1));
    EXPECT_NE(Slurp(dir / "zero.err").find("2 exchanges, 1 error, "), std::string::npos) << Slurp(dir / "zero.err");
    EXPECT_EQ(Slurp(dir / "zero.alt"), "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n"
                                       "Sent: $F4,$56,$00,$B6\r\nError: Request was not echoed\r\nEcho: \r\n"
                                       "Head: \r\nData: \r\nCSum: \r\n");
    EXPECT_EQ(Run({"--command"}).status, 0);
}

// Ctrl+C in the pause after the last block (two seconds, as after each step):
// every block was read.
TEST_F(SimRun, AnInterruptedLastPauseStillWritesTheImage)
{
    Start();
    const auto run = Tool(dir,
                          {"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro", "One_Block",
                           "--wait", "2000", "--image", dir / "block.bin"},
                          dir / "block.err");
    for (int i = 0; i < 4; ++i)   // GetBus and the block, each request and reply
        ASSERT_TRUE(run->readLine().has_value());
    run->signal(SIGINT);
    ASSERT_EQ(run->waitExit(), std::optional<int>(0)) << Slurp(dir / "block.err");
    const Bytes memory = Memory();
    EXPECT_EQ(Slurp(dir / "block.bin"), std::string(memory.begin() + 0xC000, memory.begin() + 0xC040));
}

// SIGUSR1 is the Skip button: the endless item ends and the macro goes on to its last.
TEST_F(SimRun, Sigusr1SkipsToTheMacrosNextItem)
{
    Start();
    const auto run = Tool(dir,
                          {"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro", "Skippable",
                           "--wait", "5"},
                          dir / "skip.err");
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(run->readLine(), std::optional<std::string>(i % 2 ? "Recv: $F4,$56,$00,$B6" : "$F4,$56,$00,$B6"));
    run->signal(SIGUSR1);
    std::vector<std::string> rest;
    while (auto line = run->readLine())
        rest.push_back(*line);
    ASSERT_EQ(run->waitExit(), std::optional<int>(0)) << Slurp(dir / "skip.err");
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[rest.size() - 2], "$F4,$56,$0A,$AC");   // ClrMalf, the macro's last item
    EXPECT_EQ(rest.back(), "Recv: $F4,$56,$0A,$AC");
}

// The program's process id, written by the shell that becomes it.
int PidFrom(const std::string &file)
{
    for (int i = 0; i < 200 && Slurp(file).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::atoi(Slurp(file).c_str());
}

// Whether the process waits in a write to a pipe nobody reads; where the
// system does not say (its wait channel shows as 0), whether `grows` has
// stopped growing for half a second.
bool BlockedOnOutput(int pid, const std::string &grows)
{
    const std::string channel = Slurp("/proc/" + std::to_string(pid) + "/wchan");
    if (channel.find("pipe_write") != std::string::npos)
        return true;
    if (!channel.empty() && channel != "0")
        return false;
    const std::size_t before = Slurp(grows).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return before > 0 && Slurp(grows).size() == before;
}

// SIGUSR1 while standard output is full (a reader that is slow, not gone):
// the interrupted write is written again and the macro goes on with its
// next item, where it once ended the run as a closed pipe would.
TEST_F(SimRun, ASkipWhileTheOutputIsBlockedIsNoStop)
{
    Start();
    Spit(dir / "blocks.ald", std::string(Profile) + "Blocks=(BlockMode,BlockStart+BlockLength):*,GetBus\n");
    ecmsim::harness::SimProcess run(
        "/bin/sh",
        {"-c", "echo $$ >\"$RUN_PID\"; exec \"$0\" \"$@\" 2>\"$RUN_ERRORS\"", RUN_BINARY, "--profile",
         dir / "blocks.ald", "--settings", dir / "Dashmere.ini", "--macro", "Blocks", "--log", dir / "blocks.alt"},
        {{"XDG_CONFIG_HOME", dir / "config"}, {"RUN_ERRORS", dir / "blocks.err"}, {"RUN_PID", dir / "pid"}});
    const int pid = PidFrom(dir / "pid");
    ASSERT_GT(pid, 0);
    // Twice: a signal that comes when part of a line has gone makes the write
    // return that part; the write of the rest then waits with nothing written,
    // which the second signal interrupts.  (Both are one Skip for the run.)
    for (int signals = 0; signals < 2; ++signals) {
        bool blocked = false;
        for (int i = 0; i < 200 && !blocked; ++i) {   // a generous guard: the pipe fills in a second or two
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            blocked = BlockedOnOutput(pid, dir / "blocks.alt");
        }
        ASSERT_TRUE(blocked) << "the output never filled up";
        run.signal(SIGUSR1);
    }
    std::vector<std::string> lines;
    while (auto line = run.readLine())
        lines.push_back(*line);
    ASSERT_EQ(run.waitExit(), std::optional<int>(0)) << Slurp(dir / "blocks.err");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2], "$F4,$56,$00,$B6");   // GetBus, the item after the skipped one
    EXPECT_EQ(lines.back(), "Recv: $F4,$56,$00,$B6");
    EXPECT_NE(Slurp(dir / "blocks.err").find(" exchanges, 0 errors, "), std::string::npos) << Slurp(dir / "blocks.err");
}

// A skipped block read is a short image, not an image: none is written.
TEST_F(SimRun, ASkippedImageReadWritesNoImage)
{
    Start();
    Spit(dir / "blocks.ald", std::string(Profile) + "Eight=GetBus,(BlockMode,BlockStart+BlockLength):8\n");
    const auto run = Tool(dir,
                          {"--profile", dir / "blocks.ald", "--settings", dir / "Dashmere.ini", "--macro", "Eight",
                           "--wait", "300", "--image", dir / "short.bin"},
                          dir / "short.err");
    for (int i = 0; i < 4; ++i)   // GetBus and the first block, each request and reply
        ASSERT_TRUE(run->readLine().has_value());
    run->signal(SIGUSR1);
    while (run->readLine())
        ;
    ASSERT_EQ(run->waitExit(), std::optional<int>(1)) << Slurp(dir / "short.err");
    const std::string err = Slurp(dir / "short.err");
    EXPECT_NE(err.find(": steps of the macro were skipped: "), std::string::npos) << err;
    EXPECT_NE(err.find(" of its 9 exchanges made, so blocks are missing\nNo image written.\n"), std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "short.bin"));
}

// Standard output that cannot be written (a full disk): said, and status 1,
// where the output was cut without a word and the status was 0.
TEST_F(SimRun, AnOutputThatCannotBeWrittenIsAFailure)
{
    Start();
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--command"}, {"--macro", "Get_64_Bytes", "--dec"}, {"--streams"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" >/dev/full 2>\"$RUN_ERRORS\"", RUN_BINARY,
                                           "--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini"};
        shArgs.insert(shArgs.end(), args.begin(), args.end());
        ecmsim::harness::SimProcess run(
            "/bin/sh", shArgs, {{"XDG_CONFIG_HOME", dir / "config"}, {"RUN_ERRORS", dir / "full.err"}});
        EXPECT_EQ(run.waitExit(), std::optional<int>(1));
        EXPECT_NE(Slurp(dir / "full.err")
                      .find("brivano-run: cannot write the standard output: No space left on device; what it holds "
                            "is cut short\n"),
                  std::string::npos)
            << Slurp(dir / "full.err");
    }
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
