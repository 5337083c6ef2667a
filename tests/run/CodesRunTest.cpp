// Trouble codes and stream profiles in whole brivano-run runs against the
// simulated module on port 1.  Its data stream (mode 1) holds in byte 13 a
// bit that is always set (bit 0) and bits never set (3 to 7), which the
// profiles here name as codes.
#include "SimRun.h"

#include "Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

using simrun::Result;
using simrun::Slurp;
using simrun::Spit;
using simrun::StartsWith;

const char *const Profile = "[ALDL]\nMessageID=$F4\nBaseLength=$56\nWait=0\n"
                            "[WORDS]\nGetBus=$00\n[MACROS]\nData_Stream=GetBus,($01,$00):*\n"
                            "[VALUES]\nCounter=$01/0, 0\n";
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=200\nt2=20\nt3=500\n";

class CodesRun : public simrun::Fixture {
protected:
    void SetUp() override { Spit(dir / "Dashmere.ini", Settings); }
    void Start(std::vector<std::string> args = {}) { StartModule(args); }
    // The profile with these lines as its section CODES.
    void Codes(const std::string &lines) { Spit(dir / "vs.ald", std::string(Profile) + "[CODES]\n" + lines); }
};

TEST_F(CodesRun, CodesAskOncePerMessageAndSayWhatIsSet)
{
    Start();
    struct Case {
        const char *codes;
        std::vector<std::string> requests;   // the trace log's "Send: " lines, after the stream's GetBus
        std::string printed;
        int status;
    };
    const Case cases[] = {
        {"1=$01/0, 13.0, \"ENGINE RUNNING\"\n7=$01/0, 13.7, NEVER\n",
         {"Send: $F4,$57,$01,$00,$B4"}, "1 ENGINE RUNNING\n", 1},
        {"7=$01/0, 13.7, NEVER\n6=$01/0, 13.6, \"NOR THIS\"\n", {"Send: $F4,$57,$01,$00,$B4"}, "", 0},
        // Two messages, one request each; a code of any message of mode 1 is read from both.
        {"5=$01/0, 13.5, A\n4=$01/2, 13.0, \"SET IN MESSAGE 2\"\n3=$01/0, 13.3, B\n9=$01, 13.0, ANY\n",
         {"Send: $F4,$57,$01,$00,$B4", "Send: $F4,$57,$01,$02,$B2"}, "4 SET IN MESSAGE 2\n9 ANY\n", 1},
        // Only codes of any message: the stream's own request, message number and all.
        {"9=$01, 13.0, ANY\n", {"Send: $F4,$57,$01,$00,$B4"}, "9 ANY\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codes);
        Codes(c.codes);
        const Result r = Run({"--codes", "--log", dir / "codes.alt", "-f"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.printed);
        std::vector<std::string> sent;
        for (const std::string &line : simrun::Lines(Slurp(dir / "codes.alt")))
            if (StartsWith(line, "Send: "))
                sent.push_back(line.substr(0, line.size() - 1));   // without the CR
        std::vector<std::string> requests = {"Send: $F4,$56,$00,$B6"};
        requests.insert(requests.end(), c.requests.begin(), c.requests.end());
        EXPECT_EQ(sent, requests);
    }
}

TEST_F(CodesRun, NoAnswerIsStatusTwo)
{
    Codes("1=$01/0, 13.0, \"ENGINE RUNNING\"\n8=$01/1, 200.0, \"BEYOND THE REPLY\"\n");
    Start();
    // A port that does not open.
    std::filesystem::create_symlink(dir / "no-such-device", dir / "config/brivano/ports/com2");
    Result r = Run({"--codes", "--port", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Message 1's reply is too short for byte 200: its code is not known.
    r = Run({"--codes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "1 ENGINE RUNNING\n");
    EXPECT_NE(r.err.find("brivano-run: no reply to mode $01 message 1 held its codes: they are not known\n"),
              std::string::npos)
        << r.err;
    // A module that does not answer at all.
    sim.reset();
    Start({"--fault", "silence:1"});
    r = Run({"--codes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

TEST_F(CodesRun, ProfilesWithoutUsableCodes)
{
    Spit(dir / "vs.ald", Profile);
    Result r = Run({"--codes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brivano-run: --codes would show nothing: the profile " + dir / "vs.ald" +
                         " names no trouble codes (its section [CODES] is missing or empty)\n");
    // A bad line stops what shows codes, and only that.
    Codes("14=$01/0, 13.9, BAD BIT\n");
    r = Run({"--codes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(StartsWith(r.err, "brivano-run: the section [CODES] of " + dir / "vs.ald" + " cannot be used:\n"))
        << r.err;
    Start();
    r = Run({"--macro", "Data_Stream", "--count", "2", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StartsWith(r.err, "brivano-run: the section [CODES] of " + dir / "vs.ald" + " is skipped")) << r.err;
}

// --codes never sends a request that may change the module, whatever the
// profile asks: refused before the port is opened (no module answers on
// port 1 here, so a run that tried it would say so instead).
TEST_F(CodesRun, StepsThatWouldChangeTheModuleAreRefusedBeforeAnythingIsSent)
{
    const std::string safe = "[ALDL]\nMessageID=$F4\nBaseLength=$56\nWait=0\n[WORDS]\nGetBus=$00\nClrMalf=$0A\n";
    const std::string running = "1=$01/0, 13.0, \"ENGINE RUNNING\"\n";
    const std::string refused = "brivano-run: --codes sends only requests that read, but ";
    const std::string changes = ", which may change the module; nothing was sent\n";
    const struct {
        std::string macros, codes, says;
    } cases[] = {
        {"Data_Stream=GetBus,ClrMalf,($01,$00):*\n", running,
         "step 2, \"ClrMalf\" (from the macro Data_Stream, sent before the codes are asked) is mode $0A (clear the "
         "trouble codes)"},
        {"Data_Stream=GetBus,($01,$00):*\n", running + "14=$0A, 0.0, CLEARED\n",
         "step 3, \"($0A)\" (the request for the code 14 of the section [CODES]) is mode $0A (clear the trouble "
         "codes)"},
        {"Data_Stream=($04,$01,$FF),($01,$00):*\n", running,
         "step 1, \"($04,$01,$FF)\" (from the macro Data_Stream, sent before the codes are asked) is mode $04 "
         "(actuators and overrides)"},
        {"Data_Stream=($08+1):3,($01,$00):*\n", running,
         "step 1, \"($08+1):3\" at its iteration 3 (from the macro Data_Stream, sent before the codes are asked) is "
         "mode $0A (clear the trouble codes)"},
        {"Data_Stream=GetBus,($01,$00):*\n", "3=$0C, 0.1, ODD\n",
         "step 2, \"($0C)\" (the request for the code 3 of the section [CODES]) is mode $0C (not known to only "
         "read)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.macros + c.codes);
        Spit(dir / "vs.ald", safe + "[MACROS]\n" + c.macros + "[CODES]\n" + c.codes);
        const Result r = Run({"--codes", "--log", dir / "codes.alt"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, refused + c.says + changes);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "codes.alt"));
    }
    // What steers the link around a read passes: silence, the stream's read, back to normal.
    Spit(dir / "vs.ald", safe + "Silence=$08\n[MACROS]\nData_Stream=Silence,GetBus,($01,$00):*\n[CODES]\n" + running);
    Start();
    const Result r = Run({"--codes"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "1 ENGINE RUNNING\n");
}

TEST_F(CodesRun, CsvRowsCarryTheCodesSet)
{
    Codes("1=$01/0, 13.0, \"ENGINE RUNNING\"\n7=$01/0, 13.7, NEVER\n");
    Start();
    const Result r = Run({"--macro", "Data_Stream", "--count", "3", "--csv", dir / "codes.csv", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = simrun::Lines(Slurp(dir / "codes.csv"));
    ASSERT_EQ(rows.size(), 3u);   // the heading and the two mode-1 replies
    EXPECT_EQ(rows[0], "Time (s),Counter,Codes\r");
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].ends_with(",1\r")) << rows[i];
}

// A stream profile found beside the program as installed:
// <prefix>/bin/brivano-run and <prefix>/share/brivano/streams/*.ald.
TEST_F(CodesRun, StreamProfilesBesideTheInstalledProgram)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir / "prefix/bin");
    fs::create_directories(dir / "prefix/share/brivano/streams");
    fs::copy_file(RUN_BINARY, dir / "prefix/bin/brivano-run");
    Spit(dir / "prefix/share/brivano/streams/T100.ald",
         std::string("[STREAM]\nName=T100\nEngines=2.8 L V6 MFI\nYears=1987-89\n") + Profile +
             "[CODES]\n1=$01/0, 13.0, \"ENGINE RUNNING\"\n");
    Spit(dir / "prefix/share/brivano/streams/T2.ald",
         std::string("[STREAM]\nName=T2\nEngines=5.7 L LT1 SFI\nYears=1994-95\n") + Profile);
    Start();
    const auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", dir / "Dashmere.ini"});
        // The library from the build tree, as the package's would be found.
        ecmsim::harness::SimProcess run(dir / "prefix/bin/brivano-run", args,
                                        {{"XDG_CONFIG_HOME", dir / "config"}, {"LD_LIBRARY_PATH", SERLINK_DIR}});
        std::string out;
        while (const auto line = run.readLine())
            out += *line + "\n";
        const auto status = run.waitExit();
        return std::make_pair(status.value_or(-1000), out);
    };
    auto [status, out] = tool({"--streams"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Name  Years    Engines\nT100  1987-89  2.8 L V6 MFI\nT2    1994-95  5.7 L LT1 SFI\n");
    std::tie(status, out) = tool({"--stream", "t100", "--codes"});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "1 ENGINE RUNNING\n");
    // Its data stream unless another macro is named.
    std::tie(status, out) = tool({"--stream", "T2", "--count", "2"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "$F4,$56,$00,$B6");
    std::tie(status, out) = tool({"--stream", "A999", "--codes"});
    EXPECT_EQ(status, 2);
}

}  // namespace

namespace {

// The simulated LT1 answers each message with the length its profile states;
// read as another stream (A100, one message of $95), its replies are refused,
// live and from its log, rather than decoded into wrong values and codes.
TEST_F(CodesRun, StreamRepliesOfAnotherLengthAreRefused)
{
    Start({"--stream", "A274"});
    Result r = Run({"--stream", "A274", "--count", "12", "--log", dir / "lt1.alt", "-q", "--csv", dir / "lt1.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> stated = {
        {"$00", "$92"}, {"$01", "$84"}, {"$02", "$8B"}, {"$04", "$83"}, {"$06", "$7C"}};
    // Message 4 (text only) is not in the cycle: its own macro asks for it.
    r = Run({"--stream", "A274", "--macro", "Message_4", "--log", dir / "lt1-4.alt", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> seen;
    std::vector<std::string> trace = simrun::Lines(Slurp(dir / "lt1.alt"));
    for (const std::string &line : simrun::Lines(Slurp(dir / "lt1-4.alt")))
        trace.push_back(line);
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
        const std::vector<std::string> sent = simrun::Split(trace[i], ',');
        if (!StartsWith(trace[i], "Send: ") || sent.size() < 4 || sent[2] != "$01")
            continue;
        seen.insert(sent[3]);
        EXPECT_EQ(simrun::Split(trace[i + 1], ',').at(1), stated.at(sent[3])) << trace[i];
    }
    EXPECT_EQ(seen.size(), stated.size()) << "every message asked for";

    r = Run({"--stream", "A100", "--codes", "--log", dir / "a100.alt"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "") << "no code is known, none printed";
    EXPECT_NE(Slurp(dir / "a100.alt").find("\r\nError: Reply length $92 is not the $95 of mode 1 in stream A100\r\n"),
              std::string::npos);
    r = Run({"--stream", "A100", "--count", "3", "--csv", dir / "a100.csv", "--values"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("3 exchanges, 3 errors"), std::string::npos) << r.err;
    EXPECT_EQ(simrun::Lines(Slurp(dir / "a100.csv")).size(), 1u) << "the heading alone";

    // The LT1's log read back: the same profile gives its rows, another stops at its first reply.
    r = Run({"--stream", "A274", "--from", dir / "lt1.alt", "--csv", dir / "from.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(simrun::Lines(Slurp(dir / "from.csv")).size(), simrun::Lines(Slurp(dir / "lt1.csv")).size());
    r = Run({"--stream", "A100", "--from", dir / "lt1.alt", "--csv", dir / "wrong.csv"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("lt1.alt: line 4: reply length $92 is not the $95 of mode 1 in stream A100\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(simrun::Lines(Slurp(dir / "wrong.csv")).size(), 1u) << "no row of wrong numbers";
}

// From the build folder, the source tree's stream profiles.
TEST_F(CodesRun, StreamProfilesFromTheBuildFolder)
{
    Result r = Run({"--streams"});
    EXPECT_EQ(r.status, 0) << r.err;
    // One line per car, each naming its stream: every stream of the build folder is there.
    ASSERT_FALSE(r.lines().empty());
    EXPECT_TRUE(r.lines().front().starts_with("Engine")) << r.out;
    for (const TStreamProfile &stream : ListStreams())
        EXPECT_NE(r.out.find("  " + stream.Name + "  "), std::string::npos) << stream.Name << " is not listed";
    r = Run({"--stream", "a274", "--macro", "Nope"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("/A274.ald has no macro named \"Nope\" (it has Data_Stream, "), std::string::npos) << r.err;
}

}  // namespace
