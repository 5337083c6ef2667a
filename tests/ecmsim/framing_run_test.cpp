// brivano-run against the simulator for GM's other framings: every shipped
// stream played in turn, a module that answers from another ID, requests
// without a message number, silence towards device IDs the module does not
// use, and a 160/8192-baud hybrid ECM.
#include "SimRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

using simrun::Result;
using simrun::Slurp;
using simrun::Spit;

// 115200 baud on both ends (a pseudo-terminal has no rate of its own): the
// exchanges are quick; the time-outs only end broken ones on a busy machine.
const char* const FastSettings = "[PORT]\nport=1\nbaud=115200\nt1=1000\nt2=50\nt3=2000\n";
// Short time-outs, for requests that are meant to get no answer.
const char* const SilenceSettings = "[PORT]\nport=1\nbaud=115200\nt1=100\nt2=50\nt3=300\n";
const char* const WireSettings = "[PORT]\nport=1\nbaud=8192\nt1=1000\nt2=50\nt3=2000\n";

// The CSV's rows after its heading.
std::size_t csvRows(const std::string& path)
{
    const std::string text = Slurp(path);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return lines > 0 ? lines - 1 : 0;
}

// The CSV's rows less their first column (a live run's times; a log keeps none).
std::vector<std::string> valuesOnly(const std::string& path)
{
    std::vector<std::string> rows = simrun::Lines(Slurp(path));
    for (std::string& row : rows)
        row.erase(0, row.find(','));
    return rows;
}

// "N exchanges, M errors" of the summary line.
std::pair<int, int> exchangesAndErrors(const std::string& err)
{
    std::smatch m;
    if (!std::regex_search(err, m, std::regex("(\\d+) exchanges?, (\\d+) errors?")))
        return {-1, -1};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

class FramingRun : public simrun::Fixture {
protected:
    // Runs the module with `simArgs` and the tool with `runArgs`; the
    // module is stopped after the run.
    Result RunAgainst(std::vector<std::string> simArgs, std::vector<std::string> runArgs)
    {
        StartModule(std::move(simArgs));
        if (HasFatalFailure())
            return {-1, "", ""};
        Result r = Run(std::move(runArgs));
        sim->signal(SIGTERM);
        EXPECT_EQ(sim->waitExit(), 0);
        return r;
    }
};

// Each stream profile in the tree now (those added later are covered as
// they land): the simulator plays it, brivano-run runs its Data_Stream, and
// every exchange passes and gives rows of values.  The modules of a batch
// start together, one on each port, since their set-up takes most of the time.
TEST_F(FramingRun, EveryShippedStreamIsPlayedAndDecoded)
{
    Spit(dir / "Dashmere.ini", FastSettings);
    std::vector<std::filesystem::path> streams;
    for (const auto& e : std::filesystem::directory_iterator(STREAMS_DIR))
        if (e.path().extension() == ".ald")
            streams.push_back(e.path());
    std::sort(streams.begin(), streams.end());
    ASSERT_FALSE(streams.empty());
    constexpr std::size_t Ports = 8;
    for (std::size_t first = 0; first < streams.size(); first += Ports) {
        const std::size_t count = std::min(Ports, streams.size() - first);
        std::vector<std::unique_ptr<ecmsim::testing::SimProcess>> modules;
        for (std::size_t i = 0; i < count; ++i)
            modules.push_back(std::make_unique<ecmsim::testing::SimProcess>(
                std::vector<std::string>{"--stream", streams[first + i].string(), "--baud", "115200", "--port",
                                         std::to_string(i + 1)},
                ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", dir / "config"}}));
        for (std::size_t i = 0; i < count; ++i) {
            const std::filesystem::path& path = streams[first + i];
            const std::string name = path.stem().string();
            SCOPED_TRACE(name);
            std::string portLine;
            if (modules[i]->waitReady(&portLine).empty()) {
                ADD_FAILURE() << "the simulator cannot play " << path;
                continue;
            }
            const std::string csv = dir / (name + ".csv");
            const Result r = Run({"--profile", path.string(), "--port", std::to_string(i + 1), "--macro",
                                  "Data_Stream", "--count", "8", "--csv", csv, "-q"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(exchangesAndErrors(r.err), std::make_pair(8, 0)) << r.err;
            EXPECT_GE(csvRows(csv), 1u) << r.err;
        }
        for (auto& m : modules) {
            m->signal(SIGTERM);
            EXPECT_EQ(m->waitExit(), 0);
        }
    }
}

// A module asked at $F4 that answers from $E4: its replies pass and decode,
// live and read back from the trace; the simulator stays silent to a request
// at the reply ID or any other device ID it does not use.
TEST_F(FramingRun, RepliesFromAnotherIdAndSilenceToOthers)
{
    Spit(dir / "ns.ald",
         "[ALDL]\nMessageID=$F4\nReplyID=$E4\nBaseLength=$56\n"
         "[WORDS]\nALDL=$01\nMsg0=$00\nMsg1=$01\n"
         "[MACROS]\nData_Stream=(ALDL,Msg0),(ALDL,Msg1),*\n"
         "[VALUES]\nEngineSpeed=$01/0, 0, X*25, rpm\nCoolant=$01/1, 1, X*0.75-40, °C\n"
         "[LENGTHS]\n$01/0=$58\n$01/1=$5A\n");
    Spit(dir / "Dashmere.ini", FastSettings);
    StartModule({"--stream", dir / "ns.ald", "--baud", "115200"});
    ASSERT_FALSE(HasFatalFailure());

    const Result live = Run({"--profile", dir / "ns.ald", "--macro", "Data_Stream", "--count", "6", "--csv",
                             dir / "live.csv", "--log", dir / "run.alt", "-q"});
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(csvRows(dir / "live.csv"), 6u);
    EXPECT_NE(Slurp(dir / "run.alt").find("Recv: $E4,$58,$01,"), std::string::npos);

    // The same module through a profile without ReplyID: --reply-id, as the window's field.
    Spit(dir / "plain.ald", Slurp(dir / "ns.ald").replace(Slurp(dir / "ns.ald").find("ReplyID=$E4\n"), 12, ""));
    const Result plain = Run({"--profile", dir / "plain.ald", "--macro", "Data_Stream", "--count", "2", "-q"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(exchangesAndErrors(plain.err), std::make_pair(2, 2)) << plain.err;
    const Result given = Run({"--profile", dir / "plain.ald", "--reply-id", "$E4", "--macro", "Data_Stream",
                              "--count", "2", "-q"});
    EXPECT_EQ(given.status, 0) << given.err;

    Spit(dir / "Dashmere.ini", SilenceSettings);
    // $F0, $F1 and $80 are other modules' IDs; $E4 is only what the module answers from.
    for (const char* request : {"$F0,$56,$01,$B9", "$F1,$56,$01,$B8", "$80,$56,$01,$29", "$E4,$57,$01,$00,$C4"}) {
        SCOPED_TRACE(request);
        const Result r = Run({"--profile", dir / "ns.ald", "--command", request});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Error: ALDL Header not found"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("Echo: ") + request), std::string::npos) << "the wire echoes it: " << r.out;
    }
    sim->signal(SIGTERM);
    EXPECT_EQ(sim->waitExit(), 0);

    // Read back with the same profile: the replies frame by the reply ID.
    const Result from = Run({"--profile", dir / "ns.ald", "--from", dir / "run.alt", "--csv", dir / "from.csv"});
    EXPECT_EQ(from.status, 0) << from.err;
    EXPECT_EQ(valuesOnly(dir / "from.csv"), valuesOnly(dir / "live.csv"));
    EXPECT_EQ(csvRows(dir / "from.csv"), 6u) << from.err;
}

// A 1985-89 TPI ECM ($80, mode 1 without a message number) that sends its
// 160-baud list until a request comes within 50 ms after it: brivano-run
// with the profile's Hybrid=Y gets in and stays in, at most a few failed
// exchanges on the way (a window missed on a busy machine), not a flood;
// the rows decode, also from its .alb log.
TEST_F(FramingRun, AHybridEcmIsWokenAt8192)
{
    Spit(dir / "tpi.ald",
         "[ALDL]\nMessageID=$80\nBaseLength=$56\nHybrid=Y\n"
         "[WORDS]\nALDL=$01\n"
         "[MACROS]\nData_Stream=ALDL:*\n"
         "[VALUES]\nEngineSpeed=$01, 10, X*25, rpm\nCoolant=$01, 5, X*0.75-40, °C\n"
         "[LENGTHS]\n$01=$95\n");
    Spit(dir / "Dashmere.ini", WireSettings);
    const Result r = RunAgainst({"--stream", dir / "tpi.ald", "--hybrid"},
                                {"--profile", dir / "tpi.ald", "--macro", "Data_Stream", "--count", "8", "--csv",
                                 dir / "tpi.csv", "--log", dir / "tpi.alb", "-q"});
    const auto [exchanges, errors] = exchangesAndErrors(r.err);
    EXPECT_EQ(exchanges, 8) << r.err;
    EXPECT_LE(errors, 3) << r.err;
    EXPECT_EQ(csvRows(dir / "tpi.csv"), static_cast<std::size_t>(8 - errors));

    const Result from = Run({"--profile", dir / "tpi.ald", "--from", dir / "tpi.alb", "--csv", dir / "from.csv"});
    EXPECT_EQ(from.status, 0) << from.err;
    EXPECT_EQ(csvRows(dir / "from.csv"), static_cast<std::size_t>(8 - errors));
}

}  // namespace
