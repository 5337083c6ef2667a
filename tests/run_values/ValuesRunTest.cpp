// brivano-run's named values in whole runs against the simulated module on
// port 1, with the example profile.
#include "SimRun.h"
#include "engine_model.h"
#include "value_outputs.h"
#include "watch_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// Generous time-outs: they only end broken exchanges on a busy machine.
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=1000\nt2=50\nt3=2000\n";


using simrun::Result;
using simrun::Slurp;
using simrun::Split;
using simrun::Spit;

class ValuesRun : public simrun::Fixture {
protected:
    void SetUp() override
    {
        // The example profile as it ships, and the reply counter as one value more.
        Spit(dir / "vs.ald", Slurp(EXAMPLE_PROFILE) + "Counter=$01, 0\n");
        Spit(dir / "Dashmere.ini", Settings);
    }
    void Start(std::vector<std::string> args = {}) { StartModule(args); }
};

// The CSV of 30 s of the data stream at 8192 baud: every row holds exactly
// the values the module's engine model put into that reply.
TEST_F(ValuesRun, CsvOfThirtySecondsIsWhatTheModuleSent)
{
    Start({"--record", dir / "sent.txt"});
    const Result r = Run({"--macro", "Data_Stream", "--seconds", "30", "--csv", dir / "run.csv", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    sim->signal(SIGTERM);
    ASSERT_EQ(sim->waitExit(), 0);

    const std::vector<std::string> csv = Split(Slurp(dir / "run.csv"), '\n');
    const std::vector<std::string> sent = Split(Slurp(dir / "sent.txt"), '\n');
    ASSERT_GE(csv.size(), 2u);
    ASSERT_GE(sent.size(), 2u);

    // Each CSV column by its value's name (the heading is "Name (unit)").
    std::vector<std::string> heading = Split(csv[0], ',');
    ASSERT_EQ(heading.front(), "Time (s)");
    ASSERT_TRUE(heading.back().ends_with("\r"));
    heading.back().pop_back();
    std::map<std::string, std::size_t> csvColumn;
    for (std::size_t i = 1; i < heading.size(); ++i)
        csvColumn[heading[i].substr(0, heading[i].find(" ("))] = i;
    EXPECT_EQ(heading[1], "EngineSpeed (rpm)");
    EXPECT_EQ(heading[2], "Coolant (°C)");
    EXPECT_EQ(heading[10], "RunTime (s)");
    EXPECT_EQ(heading[11], "Running");

    // The record's fields by name; its first line names them.
    const std::vector<std::string> fields = Split(sent[0], ' ');
    ASSERT_EQ(fields[0], "#");
    std::map<std::string, std::size_t> sentColumn;
    for (std::size_t i = 1; i < fields.size(); ++i)
        sentColumn[fields[i]] = i - 1;
    for (const auto &[name, column] : csvColumn)
        ASSERT_TRUE(sentColumn.contains(name)) << name << " is not in the record";
    EXPECT_EQ(csvColumn.size(), 14u);

    const std::size_t rows = csv.size() - 1;
    EXPECT_EQ(sent.size() - 1, rows) << "one row for every data stream reply the module sent";
    // About ten replies a second at 8192 baud on an idle machine; a busy one
    // gets fewer, which is no fault of the rows.
    EXPECT_GE(rows, 60u) << "far fewer replies than 8192 baud carries";
    double lastTime = -1;
    for (std::size_t i = 1; i <= rows && i < sent.size(); ++i) {
        std::string line = csv[i];
        ASSERT_TRUE(line.ends_with("\r")) << "row " << i;
        line.pop_back();
        const std::vector<std::string> cells = Split(line, ',');
        const std::vector<std::string> values = Split(sent[i], ' ');
        ASSERT_EQ(cells.size(), heading.size()) << line;
        const double time = std::strtod(cells[0].c_str(), nullptr);
        EXPECT_GT(time, lastTime) << line;
        EXPECT_EQ(cells[0].size() - cells[0].find('.'), 4u) << "milliseconds: " << cells[0];
        lastTime = time;
        EXPECT_EQ(values.back(), "-") << "no fault spoiled the reply: " << sent[i];
        for (const auto &[name, column] : csvColumn) {
            ASSERT_FALSE(cells[column].empty()) << name << " in row " << i;
            EXPECT_EQ(std::strtod(cells[column].c_str(), nullptr),
                      std::strtod(values[sentColumn[name]].c_str(), nullptr))
                << name << " in row " << i << "\ncsv:  " << line << "\nsent: " << sent[i];
        }
    }
    EXPECT_GE(lastTime, 29.0);
    EXPECT_LE(lastTime, 31.0);
}

TEST_F(ValuesRun, TextLinesInPlaceOfTheTraffic)
{
    Start();
    const Result r = Run({"--macro", "Data_Stream", "--count", "4", "--values"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first step reads mode $00, which carries no values.
    const std::vector<std::string> lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (const std::string &line : lines) {
        const std::vector<std::string> cells = Split(line, '\t');
        ASSERT_EQ(cells.size(), 15u) << line;
        EXPECT_TRUE(cells[1].starts_with("EngineSpeed=")) << line;
        EXPECT_TRUE(cells[1].ends_with(" rpm")) << line;
        EXPECT_TRUE(cells[2].starts_with("Coolant=")) << line;
        EXPECT_TRUE(cells[2].ends_with(" °C")) << line;
        EXPECT_TRUE(cells[12].starts_with("ClosedLoop=")) << line;
    }
    EXPECT_EQ(Split(lines[1], '\t')[14], "Counter=1");
}

TEST_F(ValuesRun, ValuesThatCannotBeReadStopTheRunBeforeThePort)
{
    // No module: the run must end before it would try the port.
    Spit(dir / "vs.ald", Slurp(EXAMPLE_PROFILE) + "Boost=$01, 3-5, X*0.1, bar\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--macro", "Data_Stream", "--values"}, {"--command", "--csv", dir / "x.csv"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "brivano-run: the section [VALUES] of " + (dir / "vs.ald") + " cannot be used:\n"
                         "Line 13 - Value: Boost\nError: The two bytes of a 16-bit value must be neighbours\n"
                         "In item: 3-5.\n")
            << args[0];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.csv")) << "nothing is created";
}

TEST_F(ValuesRun, AnExistingCsvNeedsForce)
{
    Spit(dir / "old.csv", "keep\n");
    Result r = Run({"--macro", "Data_Stream", "--csv", dir / "old.csv", "--count", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brivano-run: the CSV file " + (dir / "old.csv") + " already exists; --force replaces it\n");
    EXPECT_EQ(Slurp(dir / "old.csv"), "keep\n");

    r = Run({"--macro", "Data_Stream", "--csv", dir / "no/such.csv", "--count", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brivano-run: cannot create the CSV file " + (dir / "no/such.csv") +
                         ": No such file or directory\n");

    Start();
    r = Run({"--macro", "Data_Stream", "--csv", dir / "old.csv", "--count", "3", "--force", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Split(Slurp(dir / "old.csv"), '\n');
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].starts_with("Time (s),EngineSpeed (rpm),"));
}

TEST_F(ValuesRun, ACsvFileThatCannotBeWrittenStopsTheRun)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // The heading fails once the port has opened, before the first exchange.
    Start();
    const Result r = Run({"--macro", "Data_Stream", "--csv", "/dev/full", "--force", "--count", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Can't write CSV file /dev/full: No space left on device.\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ValuesRun, ValuesAndWatchBothWantTheTerminal)
{
    const Result r = Run({"--macro", "Data_Stream", "--watch", "--values"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--values and --watch exclude each other"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The rows below the grid are cut to the screen by characters, not bytes:
// a sparkline takes three bytes a column.
TEST(ValueRows, CutToTheScreenByCharacters)
{
    TValues values;
    values.Compile({"Coolant=$01, 3, X-40, °C"});
    brivano_run::ValueOutputs outputs(std::move(values), std::chrono::steady_clock::now());
    TAldl link;
    link.HeadLen = 3;
    link.HeadBuf[2] = 1;
    link.DataLen = 4;
    link.DataBuf[3] = 127;
    outputs.observe(link);

    brivano_run::WatchModel model;
    for (int cols : {80, 60, 50, 10}) {
        const brivano_run::WatchFrame frame = brivano_run::renderWatch(
            model, 30, cols, [&outputs](const brivano_run::WatchModel &, int c) { return outputs.watchRows(c); });
        bool found = false;
        for (const std::string &line : frame.lines) {
            EXPECT_LE(TextWidth(line), static_cast<std::size_t>(cols)) << line;
            if (line.starts_with("Coolant")) {
                found = true;
                EXPECT_EQ(line, CutToWidth(outputs.watchRows(cols)[1], cols));
                if (cols >= 50) {
                    EXPECT_NE(line.find("87 °C"), std::string::npos) << line;
                }
            }
        }
        EXPECT_TRUE(found) << cols;
    }
    const std::vector<std::string> wide = outputs.watchRows(80);
    EXPECT_TRUE(wide[1].ends_with("▄")) << wide[1];
    EXPECT_EQ(TextWidth(wide[1]), 80u) << "the sparkline fills the rest of the screen";
}

}  // namespace

namespace {

// Only exchanges carry a mode: a chatter packet (no header read) gives no
// row, and a reply of another mode none either.
TEST(ValueRows, OnlyRepliesOfTheValuesModeMakeRows)
{
    TValues values;
    values.Compile({"Coolant=$01, 3, X-40, °C"});
    brivano_run::ValueOutputs outputs(std::move(values), std::chrono::steady_clock::now());
    std::ostringstream lines;
    outputs.linesTo(&lines);

    TAldl link;
    link.ReplyLen = 7;   // a chatter packet: bytes, no header
    link.HeadLen = 0;
    link.DataLen = 4;
    link.DataBuf[3] = 127;
    outputs.observe(link);
    link.HeadLen = 3;
    link.HeadBuf[2] = 2;   // mode 2
    outputs.observe(link);
    EXPECT_EQ(lines.str(), "");
    EXPECT_EQ(outputs.watchRows(80)[1].find("°C"), std::string::npos) << "no value yet";

    link.HeadBuf[2] = 1;
    outputs.observe(link);
    EXPECT_NE(lines.str().find("\tCoolant=87 °C\n"), std::string::npos) << lines.str();
}

}  // namespace

namespace {

// A reply whose formula gives no number for a value: the live row says "--"
// for it (not the number before), the text line and the CSV row leave its
// field empty, and a value of another mode keeps what it had.
TEST(ValueRows, AReplyWithoutANumberMakesTheValueUnknown)
{
    TValues values;
    values.Compile({"Signed=$01, 0, \"X>127 ? 0/0 : X\", V", "Other=$02, 0", "Last=$01, 1"});
    brivano_run::ValueOutputs outputs(std::move(values), std::chrono::steady_clock::now());
    std::ostringstream lines;
    outputs.linesTo(&lines);

    TAldl link;
    link.HeadLen = 3;
    link.DataLen = 2;
    const auto reply = [&](uint8_t mode, uint8_t first) {
        link.HeadBuf[2] = mode;
        link.DataBuf[0] = first;
        link.DataBuf[1] = 7;
        outputs.observe(link);
    };
    reply(2, 55);
    reply(1, 100);
    std::vector<std::string> rows = outputs.watchRows(80);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].starts_with("Signed       100 V       100 V       100 V")) << rows[1];
    reply(1, 200);
    rows = outputs.watchRows(80);
    EXPECT_TRUE(rows[1].starts_with("Signed        --         100 V       100 V")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("Other         55          55          55")) << "not carried, so kept: " << rows[2];
    std::vector<std::string> fields;   // after the seconds
    for (const std::string &line : Split(lines.str(), '\n'))
        fields.push_back(line.substr(line.find('\t')));
    EXPECT_EQ(fields, (std::vector<std::string>{"\t\tOther=55\t", "\tSigned=100 V\t\tLast=7", "\t\t\tLast=7"}))
        << lines.str();
}

}  // namespace
