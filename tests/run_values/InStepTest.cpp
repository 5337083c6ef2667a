// Late and broken replies against the simulated module: a run stays in step
// with it.  The module numbers its data stream replies (its reply counter,
// byte 0); every row written must hold the values the module recorded for
// that very reply, each reply at most once and in the order sent, and a late
// reply may cost only the exchanges it spoils.
#include "SimRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using simrun::Result;
using simrun::Slurp;
using simrun::Split;
using simrun::Spit;

// A header must start within 3 * 10 + 150 ms: a reply 300 ms late misses it,
// while a busy machine still gets the others in time.
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=100\nt2=10\nt3=150\n";

struct Outcome {
    int failed = 0;      // failed exchanges, as the summary counts them
    int rows = 0;        // CSV rows
    int wrongRows = 0;
    std::string problem; // the first row that is not the module's reply, if any
    // Each row's time less the time its reply went: the spread shows a value
    // held back, whatever the offset of the two clocks.
    double minLag = 1e9, maxLag = -1e9;
};

// A reply the module sent whole and right: late or followed by a stray byte
// is still the module's true answer; any other fault spoiled it.
bool Whole(const std::string &faults)
{
    if (faults == "-")
        return true;
    for (const std::string &f : Split(faults, ','))
        if (f != "late" && f != "stray")
            return false;
    return true;
}

class InStep : public simrun::Fixture {
protected:
    void SetUp() override
    {
        Spit(dir / "vs.ald", Slurp(EXAMPLE_PROFILE) + "Counter=$01, 0\n");
        Spit(dir / "Dashmere.ini", Settings);
    }

    // A run of `exchanges` data stream requests (after the first GetBus)
    // against a module with `faults`; its rows held against the record.
    Outcome RunAgainst(const std::vector<std::string> &faults, int exchanges)
    {
        return RunAgainst(faults, {"--count", std::to_string(exchanges + 1)});
    }
    Outcome RunAgainst(const std::vector<std::string> &faults, const std::vector<std::string> &length)
    {
        std::vector<std::string> args = {"--record", dir / "sent.txt"};
        for (const std::string &f : faults)
            args.insert(args.end(), {"--fault", f});
        StartModule(args);
        std::vector<std::string> run = {"--macro", "Data_Stream", "--csv", dir / "run.csv", "-q"};
        run.insert(run.end(), length.begin(), length.end());
        const Result r = Run(run);
        EXPECT_LE(r.status, 1) << r.err;
        sim->signal(SIGTERM);
        EXPECT_EQ(sim->waitExit(), 0);

        Outcome o;
        // "brivano-run: 41 exchanges, 2 errors, ..."
        const std::size_t at = r.err.rfind(" exchanges, ");
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at != std::string::npos)
            o.failed = std::atoi(r.err.c_str() + at + 12);

        // The record's lines, in the order sent.
        const std::vector<std::string> sent = Split(Slurp(dir / "sent.txt"), '\n');
        EXPECT_GE(sent.size(), 2u);
        if (sent.size() < 2)
            return o;
        const std::vector<std::string> fields = Split(sent[0], ' ');
        std::map<std::string, std::size_t> sentColumn;
        for (std::size_t i = 1; i < fields.size(); ++i)
            sentColumn[fields[i]] = i - 1;
        std::vector<std::vector<std::string>> records;
        for (std::size_t i = 1; i < sent.size(); ++i)
            records.push_back(Split(sent[i], ' '));
        const auto counterOf = [&](const std::vector<std::string> &r) {
            return std::strtol(r[sentColumn["Counter"]].c_str(), nullptr, 10);
        };

        const std::vector<std::string> csv = Split(Slurp(dir / "run.csv"), '\n');
        EXPECT_GE(csv.size(), 1u);
        if (csv.empty())
            return o;
        std::string head = csv[0];
        if (!head.empty() && head.back() == '\r')
            head.pop_back();
        const std::vector<std::string> heading = Split(head, ',');
        std::map<std::string, std::size_t> csvColumn;
        for (std::size_t i = 1; i < heading.size(); ++i)
            csvColumn[heading[i].substr(0, heading[i].find(" ("))] = i;
        // The counter wraps at 256: a row's reply is the next one sent with its
        // number after the reply of the row before, each at most once.
        std::size_t next = 0;
        for (std::size_t i = 1; i < csv.size(); ++i) {
            ++o.rows;
            std::string line = csv[i];
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::vector<std::string> cells = Split(line, ',');
            const long counter = std::strtol(cells[csvColumn["Counter"]].c_str(), nullptr, 10);
            std::size_t at = next;
            while (at < records.size() && counterOf(records[at]) != counter)
                ++at;
            std::string wrong;
            if (at == records.size()) {
                wrong = "reply " + std::to_string(counter) + " is not among those sent after the row before's";
            } else {
                const std::vector<std::string> &record = records[at];
                next = at + 1;
                const double lag = std::strtod(cells[0].c_str(), nullptr) - std::strtod(record[0].c_str(), nullptr);
                o.minLag = std::min(o.minLag, lag);
                o.maxLag = std::max(o.maxLag, lag);
                if (!Whole(record.back()))
                    wrong = "reply " + std::to_string(counter) + " was spoiled on the way: " + record.back();
                else
                    for (const auto &[name, column] : csvColumn)
                        if (name != "Codes" && sentColumn.contains(name) &&
                            std::strtod(cells[column].c_str(), nullptr) !=
                                std::strtod(record[sentColumn[name]].c_str(), nullptr))
                            wrong = name + " of reply " + std::to_string(counter) + " differs";
            }
            o.wrongRows += !wrong.empty();
            if (!wrong.empty() && o.problem.empty())
                o.problem = "row " + std::to_string(i) + ": " + wrong + "\n" + line;
        }
        return o;
    }
};

TEST_F(InStep, ALateReplyCostsOnlyTheExchangesItSpoils)
{
    // Two late replies in 40 requests.
    const Outcome o = RunAgainst({"late:20:300"}, 40);
    EXPECT_EQ(o.problem, "");
    EXPECT_GE(o.failed, 1);
    EXPECT_LE(o.failed, 4);
    EXPECT_EQ(o.rows + o.failed, 40);
}

TEST_F(InStep, OneLateReplyInTenCostsAboutOneExchangeEach)
{
    const Outcome o = RunAgainst({"late:10:300"}, 100);
    EXPECT_EQ(o.problem, "");
    EXPECT_LE(o.failed, 20);
    EXPECT_EQ(o.rows + o.failed, 100);
}

TEST_F(InStep, NoiseIsRefusedAndTheRunGoesOn)
{
    const Outcome o = RunAgainst({"noise:7"}, 42);
    EXPECT_EQ(o.problem, "");
    EXPECT_GE(o.failed, 1);
    EXPECT_LE(o.failed, 12);
    EXPECT_EQ(o.rows + o.failed, 42);
}

// Half an hour with 1 % of the replies late and 0.1 % corrupted, for a check
// by hand: --gtest_also_run_disabled_tests --gtest_filter='*HalfAnHour*'.
TEST_F(InStep, DISABLED_HalfAnHourWithLateAndNoisyReplies)
{
    const Outcome o = RunAgainst({"late:100:300", "noise:1000"}, {"--seconds", "1800"});
    EXPECT_EQ(o.problem, "");
    std::printf("%d rows, %d failed exchanges, %d rows not the module's reply; age spread %.3f s\n", o.rows,
                o.failed, o.wrongRows, o.maxLag - o.minLag);
}

} // namespace
