// brivano-run --from on the logs that live runs against the simulated module
// on port 1 wrote: the same rows, no port.
#include "SimRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using simrun::Result;
using simrun::Slurp;
using simrun::Split;
using simrun::Spit;

// Generous time-outs: they only end broken exchanges on a busy machine.
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=1000\nt2=50\nt3=2000\n";


// A CSV file's rows after the heading, each without its time field (a log
// keeps no time) and line end.
struct Rows {
    std::vector<std::string> times;
    std::vector<std::string> values;
};

Rows CsvRows(const std::string &path)
{
    Rows rows;
    const std::vector<std::string> lines = Split(Slurp(path), '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        EXPECT_TRUE(line.ends_with("\r")) << path << " row " << i;
        if (line.ends_with("\r"))
            line.pop_back();
        const auto comma = line.find(',');
        rows.times.push_back(line.substr(0, comma));
        rows.values.push_back(line.substr(comma + 1));
    }
    return rows;
}

// Message 0 and message 1 of mode 1 in turn, fifteen times.
std::string CycleMacro()
{
    std::string m = "Cycle=GetBus";
    for (int i = 0; i < 15; ++i)
        m += ",(ALDL,$00),(ALDL,$01)";
    return m + "\n";
}

class FromLog : public simrun::Fixture {
protected:
    // The example profile, a macro cycling two messages, the reply counter
    // as a value of any message and as one of each message, and codes: the
    // module's data stream always sets bit 0 of byte 13, never bit 7.
    void SetUp() override
    {
        Profile("1=$01/0, 13.0, \"ENGINE RUNNING\"\n7=$01/1, 13.7, NEVER\n");
        Spit(dir / "Dashmere.ini", Settings);
    }
    void Profile(const std::string &codes)
    {
        std::string profile = Slurp(EXAMPLE_PROFILE);
        profile.insert(profile.find("[VALUES]"), CycleMacro());
        Spit(dir / "vs.ald",
             profile + "Counter=$01, 0\nEvenCount=$01/0, 0\nOddCount=$01/1, 0\n[CODES]\n" + codes);
    }
    // A live run of `args` against a module that spoils some replies.
    Result LiveRun(std::vector<std::string> args)
    {
        StartModule({"--fault", "bad-checksum:7", "--fault", "short:11"});
        Result r = Run(args);
        sim->signal(SIGTERM);
        EXPECT_EQ(sim->waitExit(), 0);
        return r;
    }
};

class TraceInBothRadixes : public FromLog, public ::testing::WithParamInterface<const char *> {};

TEST_P(TraceInBothRadixes, GivesTheRowsOfTheRunThatWroteIt)
{
    const Result live =
        LiveRun({"--macro", "Cycle", "--log", dir / "drive.alt", "--csv", dir / "run.csv", "-q", GetParam()});
    ASSERT_EQ(live.status, 1) << "the module spoilt some replies\n" << live.err;
    const std::string trace = Slurp(dir / "drive.alt");
    EXPECT_NE(trace.find("\r\nSent: "), std::string::npos) << "failure records in the trace";
    EXPECT_EQ(trace.find('$') == std::string::npos, std::string(GetParam()) == "--dec") << trace.substr(0, 200);

    const Result from = Run({"--from", dir / "drive.alt", "--csv", dir / "from.csv"});
    ASSERT_EQ(from.status, 0) << from.err;
    const std::string heading = Slurp(dir / "run.csv").substr(0, Slurp(dir / "run.csv").find('\n'));
    EXPECT_TRUE(heading.ends_with(",Codes\r")) << heading;
    EXPECT_EQ(Slurp(dir / "from.csv").substr(0, Slurp(dir / "from.csv").find('\n')), heading);
    const Rows run = CsvRows(dir / "run.csv");
    const Rows decoded = CsvRows(dir / "from.csv");
    EXPECT_GE(run.values.size(), 20u);
    EXPECT_EQ(decoded.values, run.values);
    for (const std::string &t : decoded.times)
        EXPECT_EQ(t, "") << "a trace keeps no time";

    // Each row holds the counter of its own message only: the message came
    // from the request, which the reply does not repeat.
    int even = 0, odd = 0;
    for (const std::string &row : decoded.values) {
        const std::vector<std::string> cells = Split(row + ",", ',');
        const std::string &counter = cells[cells.size() - 4];
        const std::string &evenCell = cells[cells.size() - 3];
        const std::string &oddCell = cells[cells.size() - 2];
        EXPECT_NE(evenCell.empty(), oddCell.empty()) << row;
        EXPECT_EQ(evenCell.empty() ? oddCell : evenCell, counter) << row;
        even += !evenCell.empty();
        odd += !oddCell.empty();
    }
    EXPECT_GT(even, 5);
    EXPECT_GT(odd, 5);
}

INSTANTIATE_TEST_SUITE_P(FromLog, TraceInBothRadixes, ::testing::Values("--hex", "--dec"),
                         [](const auto &info) { return std::string(info.param + 2); });

TEST_F(FromLog, TextLinesAreTheRunsLinesWithoutTheirTime)
{
    const Result live = LiveRun({"--macro", "Cycle", "--log", dir / "drive.alt", "--values"});
    ASSERT_EQ(live.status, 1) << live.err;
    const Result from = Run({"--from", dir / "drive.alt", "--values"});
    ASSERT_EQ(from.status, 0) << from.err;
    const std::vector<std::string> runLines = Split(live.out, '\n');
    const std::vector<std::string> fromLines = Split(from.out, '\n');
    ASSERT_EQ(fromLines.size(), runLines.size());
    for (std::size_t i = 0; i < runLines.size(); ++i)
        EXPECT_EQ(fromLines[i], runLines[i].substr(runLines[i].find('\t'))) << i;
}

// A cut log: the rows before the damage, the line named, status 1.
TEST_F(FromLog, ACutTraceDecodesUpToTheCutAndNamesItsLine)
{
    ASSERT_EQ(LiveRun({"--macro", "Cycle", "--log", dir / "drive.alt", "-q", "--hex"}).status, 1);
    const std::string trace = Slurp(dir / "drive.alt");
    const std::vector<std::string> lines = Split(trace, '\n');
    ASSERT_GT(lines.size(), 40u);
    const std::size_t cutLine = 31;
    std::size_t at = 0;
    for (std::size_t i = 1; i < cutLine; ++i)
        at = trace.find('\n', at) + 1;
    Spit(dir / "cut.alt", trace.substr(0, at + 12));   // 12 bytes into line 31

    // The rows the lines before it hold: each passed mode-1 exchange.
    std::size_t rowsBefore = 0;
    for (std::size_t i = 1; i + 1 < cutLine; ++i)
        if (lines[i].starts_with("Recv: ") && lines[i - 1].starts_with("Send: ") &&
            Split(lines[i - 1], ',').at(2) == "$01")
            ++rowsBefore;

    const Result full = Run({"--from", dir / "drive.alt", "--csv", dir / "full.csv"});
    ASSERT_EQ(full.status, 0) << full.err;
    const Result cut = Run({"--from", dir / "cut.alt", "--csv", dir / "cut.csv"});
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.err.find("cut.alt: line 31: the log ends inside this line"), std::string::npos) << cut.err;
    const Rows all = CsvRows(dir / "full.csv");
    const Rows before = CsvRows(dir / "cut.csv");
    ASSERT_EQ(before.values.size(), rowsBefore);
    EXPECT_TRUE(std::equal(before.values.begin(), before.values.end(), all.values.begin()));
}

// A reply no run logs as passed (its checksum spoilt after the drive) is
// damage: named by its line, status 1, the rows before it kept.
TEST_F(FromLog, ARecvLineWithAWrongChecksumIsDamage)
{
    StartModule({});
    ASSERT_EQ(Run({"--macro", "Cycle", "--log", dir / "drive.alt", "-q", "--hex", "--count", "9"}).status, 0);
    std::vector<std::string> lines = Split(Slurp(dir / "drive.alt"), '\n');
    // The sixth reply (line 12): its checksum, the last item, one off.
    const std::size_t spoilt = 12;
    std::string &recv = lines.at(spoilt - 1);
    ASSERT_TRUE(recv.starts_with("Recv: $F4,") && recv.ends_with("\r")) << recv;
    char &digit = recv[recv.size() - 2];
    digit = digit == '0' ? '1' : '0';
    std::string damaged;
    for (const std::string &line : lines)
        damaged += line + "\n";
    Spit(dir / "damaged.alt", damaged);

    const Result full = Run({"--from", dir / "drive.alt", "--csv", dir / "full.csv"});
    ASSERT_EQ(full.status, 0) << full.err;
    const Result from = Run({"--from", dir / "damaged.alt", "--csv", dir / "damaged.csv"});
    EXPECT_EQ(from.status, 1) << from.err;
    EXPECT_NE(from.err.find("damaged.alt: line 12: the reply's checksum $"), std::string::npos) << from.err;
    const Rows all = CsvRows(dir / "full.csv");
    const Rows before = CsvRows(dir / "damaged.csv");
    ASSERT_EQ(before.values.size(), 4u) << "the mode-1 replies before it (the first answers GetBus)";
    EXPECT_TRUE(std::equal(before.values.begin(), before.values.end(), all.values.begin()));
}

// A log none of whose replies frame with the settings (another message ID)
// cannot be decoded at all: status 2, and no file is written.
TEST_F(FromLog, ALogWithNoReplyThatFramesIsStatusTwo)
{
    StartModule({});
    ASSERT_EQ(Run({"--macro", "Cycle", "--log", dir / "drive.alt", "-q", "--count", "5"}).status, 0);
    for (const std::vector<std::string> &outputs :
         {std::vector<std::string>{"--csv", dir / "out.csv"}, {"--values"}, {"--codes"}}) {
        std::vector<std::string> args = {"--from", dir / "drive.alt", "--id", "$F5"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << outputs[0] << "\n" << r.err;
        EXPECT_EQ(r.out, "") << outputs[0];
        EXPECT_NE(r.err.find("no reply in the log frames with message ID $F5 and base length $56"), std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
    // The right message ID decodes it.
    EXPECT_EQ(Run({"--from", dir / "drive.alt", "--csv", dir / "out.csv"}).status, 0);
}

TEST_F(FromLog, AlbLogsDecodeValuesOfAnyMessageAndRefuseTheOthers)
{
    // Without the values that name a message, the .alb log gives the run's rows.
    std::string profile = Slurp(dir / "vs.ald");
    profile.erase(profile.find("EvenCount="));
    Spit(dir / "any.ald", profile);
    const Result live = LiveRun({"--profile", dir / "any.ald", "--macro", "Cycle", "--log", dir / "drive.alb",
                                 "--csv", dir / "run.csv", "-q"});
    ASSERT_EQ(live.status, 1) << live.err;
    const Result from = Run({"--profile", dir / "any.ald", "--from", dir / "drive.alb", "--csv", dir / "from.csv"});
    ASSERT_EQ(from.status, 0) << from.err;
    const Rows run = CsvRows(dir / "run.csv");
    EXPECT_GE(run.values.size(), 20u);
    EXPECT_EQ(CsvRows(dir / "from.csv").values, run.values);

    // A value of one message cannot be told in replies alone.
    const Result refused = Run({"--from", dir / "drive.alb", "--csv", dir / "refused.csv"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the value \"EvenCount\" reads mode 1 message 0, but a .alb log keeps only the replies"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.csv"));
}

// --codes on the trace of a --codes run prints what that run printed, with its status.
TEST_F(FromLog, CodesOfATraceAreThoseItsRunPrinted)
{
    StartModule({});
    const struct {
        const char *codes;
        std::string printed;
        int status;
    } cases[] = {
        {"1=$01/0, 13.0, \"ENGINE RUNNING\"\n7=$01/0, 13.7, NEVER\n", "1 ENGINE RUNNING\n", 1},
        {"7=$01/0, 13.7, NEVER\n6=$01/2, 13.6, \"NOR THIS\"\n", "", 0},
        // Message 1's reply is too short for byte 200: its code is not known.
        {"1=$01/0, 13.0, \"ENGINE RUNNING\"\n8=$01/1, 200.0, \"BEYOND THE REPLY\"\n", "1 ENGINE RUNNING\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codes);
        Profile(c.codes);
        const Result live = Run({"--codes", "--log", dir / "codes.alt", "-f"});
        ASSERT_EQ(live.status, c.status) << live.err;
        ASSERT_EQ(live.out, c.printed);
        const Result from = Run({"--from", dir / "codes.alt", "--codes"});
        EXPECT_EQ(from.status, c.status) << from.err;
        EXPECT_EQ(from.out, c.printed);
        EXPECT_EQ(from.err.find("no reply to mode $01 message 1 held its codes") == std::string::npos, c.status != 2)
            << from.err;
    }
    // Cut before the reply that holds the codes: nothing is known.
    Profile("1=$01/0, 13.0, \"ENGINE RUNNING\"\n");
    ASSERT_EQ(Run({"--codes", "--log", dir / "codes.alt", "-f"}).status, 1);
    const std::string trace = Slurp(dir / "codes.alt");
    Spit(dir / "cut.alt", trace.substr(0, trace.rfind("Recv: ") + 10));
    const Result cut = Run({"--from", dir / "cut.alt", "--codes"});
    EXPECT_EQ(cut.status, 2) << cut.err;
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find("cut.alt: line 4: the log ends inside this line"), std::string::npos) << cut.err;
}

TEST_F(FromLog, LogsThatCannotBeDecodedChangeNoFile)
{
    Spit(dir / "data.alg", "1,2,3\r\n");
    Spit(dir / "taken.csv", "kept");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--from", dir / "none.alt", "--csv", dir / "out.csv"}, "cannot open " + (dir / "none.alt")},
        {{"--from", dir / "data.alg", "--csv", dir / "out.csv"}, "is a .alg log"},
        {{"--from", dir / "vs.ald", "--csv", dir / "vs.ald", "-f"}, "are the same file"},
        {{"--from", dir / "vs.ald", "--csv", dir / "taken.csv"}, "already exists; --force replaces it"},
    };
    for (const auto &c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
    EXPECT_EQ(Slurp(dir / "taken.csv"), "kept");
    EXPECT_NE(Slurp(dir / "vs.ald").find("[VALUES]"), std::string::npos);
}

} // namespace
