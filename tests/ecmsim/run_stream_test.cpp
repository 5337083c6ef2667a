// brivano-run against the simulated LT1 (the A274 stream profile on port 1):
// what the tool logs is what the module recorded sending, value by value,
// the codes it reports are the ones set, and a logged drive replayed comes
// back byte for byte.
#include "Codes.h"
#include "IniFile.h"
#include "SimRun.h"
#include "TraceReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

using simrun::Result;
using simrun::Slurp;
using simrun::Spit;

const std::string A274 = STREAMS_DIR "/A274.ald";

// Generous time-outs: they only end broken exchanges on a busy machine.
const char* const Settings = "[PORT]\nport=1\nbaud=8192\nt1=1000\nt2=50\nt3=2000\n";

std::vector<std::string> split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, at);)
        parts.push_back(part);
    return parts;
}

// One line of the module's record: the message and Name=value of each value.
struct Sent {
    std::string line;
    std::string codes;
    std::map<std::string, std::string> values;
};

std::vector<Sent> readRecord(const std::string& path)
{
    std::vector<Sent> out;
    const std::vector<std::string> lines = split(Slurp(path), '\n');
    EXPECT_FALSE(lines.empty());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], '\t');
        EXPECT_GE(fields.size(), 4u) << lines[i];
        EXPECT_EQ(fields.back(), "-") << "no fault spoiled the reply: " << lines[i];
        Sent s{lines[i], fields.at(2), {}};
        for (std::size_t f = 3; f + 1 < fields.size(); ++f) {
            const auto eq = fields[f].find('=');
            s.values[fields[f].substr(0, eq)] = fields[f].substr(eq + 1);
        }
        out.push_back(std::move(s));
    }
    return out;
}

class StreamRun : public simrun::Fixture {
protected:
    void SetUp() override { Spit(dir / "Dashmere.ini", Settings); }
};

// 30 s of the LT1's data stream at 8192 baud: every CSV row holds exactly the
// values the module put into that reply, and none of another message's.
TEST_F(StreamRun, CsvOfThirtySecondsIsWhatTheModuleSent)
{
    StartModule({"--stream", "A274", "--code", "14", "--record", dir / "sent.txt"});
    const Result r = Run({"--stream", "A274", "--seconds", "30", "--csv", dir / "run.csv", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    sim->signal(SIGTERM);
    ASSERT_EQ(sim->waitExit(), 0);

    const std::vector<std::string> csv = split(Slurp(dir / "run.csv"), '\n');
    ASSERT_GE(csv.size(), 2u);
    // The value columns by name (a heading is "Name (unit)" or the bare name),
    // and the codes set.
    std::vector<std::string> heading = split(csv[0], ',');
    ASSERT_EQ(heading.front(), "Time (s)");
    heading.back().pop_back();  // CR
    ASSERT_EQ(heading.back(), "Codes");
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 1; i + 1 < heading.size(); ++i)
        column[heading[i].substr(0, heading[i].find(" ("))] = i;
    ASSERT_TRUE(column.contains("EngineSpeed") && column.contains("TransTemp") && column.contains("Adapt2ndCell04"));

    // Replies that carry no value (message 4) make no row.
    std::vector<Sent> sent = readRecord(dir / "sent.txt");
    std::erase_if(sent, [](const Sent& s) { return s.values.empty(); });
    const std::size_t rows = csv.size() - 1;
    ASSERT_EQ(rows, sent.size()) << "one row for every reply with values the module sent";
    EXPECT_GE(rows, 150u) << "four replies with values about every 0.4 s at 8192 baud";

    double lastTime = -1;
    std::map<std::string, int> filled;
    std::string codesNow;  // as the last reply that carried code bits set them
    for (std::size_t i = 0; i < rows; ++i) {
        if (sent[i].codes != "-") {
            codesNow = sent[i].codes == "none" ? "" : sent[i].codes;
            std::replace(codesNow.begin(), codesNow.end(), ',', ' ');
        }
        std::string line = csv[i + 1];
        ASSERT_TRUE(line.ends_with("\r")) << "row " << i;
        line.pop_back();
        std::vector<std::string> cells = split(line, ',');
        cells.resize(heading.size());  // a line ending in empty cells splits short
        const double time = std::strtod(cells[0].c_str(), nullptr);
        EXPECT_GT(time, lastTime) << line;
        lastTime = time;
        for (const auto& [name, value] : sent[i].values)
            ASSERT_TRUE(column.contains(name)) << name << " is not a column";
        EXPECT_EQ(cells.back(), codesNow) << "codes in row " << i;
        for (const auto& [name, at] : column) {
            const auto it = sent[i].values.find(name);
            if (it == sent[i].values.end()) {
                EXPECT_EQ(cells[at], "") << name << " in row " << i << ", not in that reply: " << sent[i].line;
                continue;
            }
            ++filled[name];
            ASSERT_FALSE(cells[at].empty()) << name << " in row " << i;
            EXPECT_EQ(std::strtod(cells[at].c_str(), nullptr), std::strtod(it->second.c_str(), nullptr))
                << name << " in row " << i << "\ncsv:  " << line << "\nsent: " << sent[i].line;
        }
    }
    EXPECT_GE(lastTime, 29.0);
    EXPECT_LE(lastTime, 31.0);
    EXPECT_GT(filled["EngineSpeed"], 30) << "message 0 came round";
    EXPECT_GT(filled["TransTemp"], 30) << "message 1 came round";
    EXPECT_GT(filled["NewCode27"], 30) << "message 2 came round";
    EXPECT_GT(filled["Adapt2ndCell04"], 30) << "message 6 came round";
    EXPECT_EQ(codesNow, "14");
}

// --codes reports the codes set in the module, each on a line with its
// description, in the profile's order, and says by its status whether any is.
TEST_F(StreamRun, CodesAreExactlyThoseSet)
{
    TCodes codes;
    codes.Compile(ReadCodeLines(TIniFile(A274)));
    const auto lineOf = [&codes](int number) {
        for (const TCodeDef& c : codes.Defs())
            if (c.Number == number)
                return std::to_string(number) + " " + c.Text + "\n";
        return std::string("no code ") + std::to_string(number);
    };
    struct Case {
        std::vector<int> set;
        std::vector<int> printed;  // in the profile's order
    };
    const Case cases[] = {
        {{}, {}},
        {{14}, {14}},
        {{95, 14, 33, 58, 27}, {27, 33, 14, 58, 95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        std::vector<std::string> args = {"--stream", "A274", "--baud", "115200"};
        for (int code : c.set)
            args.insert(args.end(), {"--code", std::to_string(code)});
        StartModule(args);
        const Result r = Run({"--stream", "A274", "--codes", "--baud", "115200"});
        EXPECT_EQ(r.status, c.set.empty() ? 0 : 1) << r.err;
        std::string want;
        for (int code : c.printed)
            want += lineOf(code);
        EXPECT_EQ(r.out, want);
        sim->signal(SIGTERM);
        ASSERT_EQ(sim->waitExit(), 0);
    }
}

// A drive logged from the module, replayed by a second module to the same
// macro: the second log's replies are the first's, byte for byte.
TEST_F(StreamRun, ALoggedDriveReplayedAnswersByteForByte)
{
    StartModule({"--stream", "A274", "--code", "33", "--baud", "115200"});
    const std::vector<std::string> run = {"--stream", "A274", "--count", "23", "-q", "--baud", "115200"};
    auto args = run;
    args.insert(args.end(), {"--log", dir / "drive.alt"});
    Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    sim->signal(SIGTERM);
    ASSERT_EQ(sim->waitExit(), 0);

    StartModule({"--replay", dir / "drive.alt", "--baud", "115200"});
    args = run;
    args.insert(args.end(), {"--log", dir / "again.alt"});
    r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;

    const auto exchanges = [](const std::string& path) {
        TTraceReader log(path);
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> out;
        for (TTraceEntry e; log.Next(e);) {
            EXPECT_TRUE(e.Passed) << e.Error;
            out.emplace_back(e.Request, e.Reply);
        }
        EXPECT_FALSE(log.Damage());
        return out;
    };
    const auto first = exchanges(dir / "drive.alt"), second = exchanges(dir / "again.alt");
    EXPECT_EQ(first.size(), 23u);
    EXPECT_EQ(first, second);
}

}  // namespace
