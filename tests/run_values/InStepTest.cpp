// Late and broken replies against the simulated module: a run stays in step
// with it.  The module numbers its data stream replies (its reply counter,
// byte 0); every row written must hold the values the module recorded for
// that very reply, each reply at most once and in the order sent, and a late
// reply may cost only the exchanges it spoils.
#include "SimRun.h"

#include <gtest/gtest.h>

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
    int failed = 0;      // "Error: " lines
    int rows = 0;        // CSV rows
    std::string problem; // the first row that is not the module's reply, if any
};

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
        std::vector<std::string> args = {"--record", dir / "sent.txt"};
        for (const std::string &f : faults)
            args.insert(args.end(), {"--fault", f});
        StartModule(args);
        const Result r = Run({"--macro", "Data_Stream", "--count", std::to_string(exchanges + 1), "--csv",
                              dir / "run.csv"});
        EXPECT_LE(r.status, 1) << r.err;
        sim->signal(SIGTERM);
        EXPECT_EQ(sim->waitExit(), 0);

        Outcome o;
        for (const std::string &line : simrun::Lines(r.out))
            o.failed += line.rfind("Error: ", 0) == 0;

        // The record's lines by reply counter.
        const std::vector<std::string> sent = Split(Slurp(dir / "sent.txt"), '\n');
        EXPECT_GE(sent.size(), 2u);
        if (sent.size() < 2)
            return o;
        const std::vector<std::string> fields = Split(sent[0], ' ');
        std::map<std::string, std::size_t> sentColumn;
        for (std::size_t i = 1; i < fields.size(); ++i)
            sentColumn[fields[i]] = i - 1;
        std::map<long, std::vector<std::string>> byCounter;
        for (std::size_t i = 1; i < sent.size(); ++i) {
            const std::vector<std::string> values = Split(sent[i], ' ');
            byCounter[std::strtol(values[sentColumn["Counter"]].c_str(), nullptr, 10)] = values;
        }

        const std::vector<std::string> csv = Split(Slurp(dir / "run.csv"), '\n');
        EXPECT_GE(csv.size(), 1u);
        if (csv.empty())
            return o;
        std::vector<std::string> heading = Split(csv[0], ',');
        std::map<std::string, std::size_t> csvColumn;
        for (std::size_t i = 1; i < heading.size(); ++i)
            csvColumn[heading[i].substr(0, heading[i].find(" ("))] = i;
        long last = -1;
        for (std::size_t i = 1; i < csv.size(); ++i) {
            ++o.rows;
            std::string line = csv[i];
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::vector<std::string> cells = Split(line, ',');
            const long counter = std::strtol(cells[csvColumn["Counter"]].c_str(), nullptr, 10);
            const auto record = byCounter.find(counter);
            std::string wrong;
            if (counter <= last)
                wrong = "reply " + std::to_string(counter) + " after reply " + std::to_string(last);
            else if (record == byCounter.end())
                wrong = "reply " + std::to_string(counter) + " was never sent";
            else if (record->second.back() != "-")
                wrong = "reply " + std::to_string(counter) + " was spoiled on the way: " + record->second.back();
            else
                for (const auto &[name, column] : csvColumn)
                    if (name != "Codes" && sentColumn.contains(name) &&
                        std::strtod(cells[column].c_str(), nullptr) !=
                            std::strtod(record->second[sentColumn[name]].c_str(), nullptr))
                        wrong = name + " of reply " + std::to_string(counter) + " differs";
            if (!wrong.empty() && o.problem.empty())
                o.problem = "row " + std::to_string(i) + ": " + wrong + "\n" + line;
            last = counter;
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

} // namespace
