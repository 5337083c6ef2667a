// brivano-run --detect against the simulated module on port 1: the simulator
// playing each stream profile of the source tree (listed when the test runs,
// so that profiles as they land are covered) is named among the streams that
// fit; a module that answers none, or nothing on the line, fits none.
#include "ConfigHome.h"
#include "Definition.h"
#include "SetupValues.h"
#include "TextFiles.h"
#include "cli.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

// The streams that fit: the first word of each line that is not a car.
std::vector<std::string> FitNames(const std::string &out)
{
    std::vector<std::string> names;
    for (const std::string &line : Split(out, '\n'))
        if (!line.empty() && line[0] != ' ')
            names.push_back(line.substr(0, line.find(' ')));
    return names;
}

class DetectRun : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<ConfigHome> config;
    std::unique_ptr<ecmsim::harness::SimProcess> sim;

    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "brivano-detect-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        config = std::make_unique<ConfigHome>((dir / "config").string());
        std::ofstream(dir / "Dashmere.ini") << "[PORT]\nport=1\nbaud=8192\nt1=100\nt2=10\nt3=300\n";
    }
    void TearDown() override
    {
        sim.reset();
        config.reset();
        fs::remove_all(dir);
    }
    // The module on port 1 with `args`; false when it does not start (its
    // standard error then says why).
    bool Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>\"" + (dir / "sim.err").string() + "\"", ECMSIM_BINARY});
        args.insert(args.end(), {"--port", "1"});
        sim = std::make_unique<ecmsim::harness::SimProcess>(
            "/bin/sh", args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", (dir / "config").string()}});
        return sim->waitReady(true).has_value();
    }
    std::string SimErrors() const { return Slurp((dir / "sim.err").string()); }
    static Result Run(std::vector<std::string> args)
    {
        std::vector<const char *> argv;
        for (const std::string &a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int status = brivano_run::run(argv, out, err);
        return {status, out.str(), err.str()};
    }
    Result Detect() { return Run({"--detect", "--settings", (dir / "Dashmere.ini").string()}); }
};

// The stream profiles of the source tree as the test runs.
std::vector<std::string> SourceStreams()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(STREAMS_SOURCE, ec))
        if (entry.path().extension() == ".ald")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DetectShipped : public DetectRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(DetectShipped, TheStreamPlayedIsAmongThoseNamedWithItsCars)
{
    const std::string name = GetParam();
    if (!fs::exists(fs::path(BUILD_STREAMS) / (name + ".ald")))
        GTEST_SKIP() << name << " is not in the build tree's streams yet: build again";
    std::vector<std::string> args{"--stream", name};
    // A hybrid ECM's stream is played as one: its 160-baud list until a request comes in its quiet.
    const std::string path = (fs::path(BUILD_STREAMS) / (name + ".ald")).string();
    if (SetupYes(LoadProfileFile(path).Ini().ReadString("ALDL", SetupKeys::Hybrid.Key, SetupKeys::Hybrid.Default)))
        args.push_back("--hybrid");
    if (!Start(args))
        GTEST_SKIP() << "the simulator cannot play " << name << ": " << SimErrors();
    const Result r = Detect();
    const std::vector<std::string> names = FitNames(r.out);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        // Only a stream whose own requests the simulator answers can be heard.
        const Result own = Run({"--stream", name, "--count", "3", "--quiet", "--settings",
                                (dir / "Dashmere.ini").string()});
        if (own.status != 0)
            GTEST_SKIP() << "the simulator does not answer " << name << "'s own Data_Stream: " << own.err;
    }
    EXPECT_EQ(r.status, brivano_run::ExitOk) << r.err;
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << r.out << r.err;
    // Its cars follow it, indented.
    const std::string profile = Slurp(path);
    if (const auto car = profile.find("\nCar1="); car != std::string::npos) {
        const std::string code = profile.substr(car + 6, profile.find(';', car) - car - 6);
        EXPECT_NE(r.out.find("\n    " + code + "  "), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DetectShipped, ::testing::ValuesIn(SourceStreams()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST_F(DetectRun, AModuleThatAnswersNoStreamOrNothingOnTheLineFitsNone)
{
    const struct {
        const char *name;
        std::vector<std::string> sim;   // empty: no simulator, a terminal nobody answers on
        const char *why;
    } cases[] = {
        {"another device ID", {"--stream", "A274", "--id", "$33"}, "no stream profile fits: no module answered ("},
        // The LT1's replies from the transmission's ID.
        {"a length no profile states", {"--stream", "A274", "--id", "$F5"},
         "no stream profile fits: a module answered, but as no stream profile states: $F5 message 0 was answered "
         "from $F5 with length $92, but its streams state "},
        {"nothing on the line", {}, "no stream profile fits: nothing echoed the request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.reset();
        fs::remove_all(dir / "config");
        int master = -1;
        if (!c.sim.empty()) {
            ASSERT_TRUE(Start(c.sim)) << SimErrors();
        } else {
            master = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            ASSERT_EQ(::grantpt(master), 0);
            ASSERT_EQ(::unlockpt(master), 0);
            fs::create_directories(dir / "config/brivano/ports");
            fs::create_symlink(::ptsname(master), dir / "config/brivano/ports/com1");
        }
        const Result r = Detect();
        if (master >= 0)
            ::close(master);
        EXPECT_EQ(r.status, brivano_run::ExitFailed) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

TEST_F(DetectRun, APortThatDoesNotOpenIsStatusTwoAndOptionsThatDoNotBelongAreRefused)
{
    fs::create_directories(dir / "config/brivano/ports");
    fs::create_symlink(dir / "no-such-device", dir / "config/brivano/ports/com1");
    Result r = Detect();
    EXPECT_EQ(r.status, brivano_run::ExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("com1"), std::string::npos) << r.err;
    r = Run({"--detect", "--stream", "A274"});
    EXPECT_EQ(r.status, brivano_run::ExitUsage);
    EXPECT_NE(r.err.find("--detect asks every stream profile on the port: it excludes --stream"), std::string::npos)
        << r.err;
}

} // namespace
