// brivano-run run in-process against the simulated module on port 1 of a
// private port map: the test's folder, the module, the files and what a run
// printed.
#pragma once

#include "ConfigHome.h"
#include "TempFolder.h"
#include "TextFiles.h"
#include "cli.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace simrun {

using ::Slurp;

inline void Spit(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using ::Split;

inline bool StartsWith(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

struct Result {
    int status;
    std::string out, err;
    std::vector<std::string> lines() const { return Lines(out); }
};

class Fixture : public ::testing::Test {
protected:
    TempFolder dir;
    ConfigHome config{dir / "config"};
    std::unique_ptr<ecmsim::testing::SimProcess> sim;

    // The module on port 1, with `args` besides.
    void StartModule(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--port", "1"});
        sim = std::make_unique<ecmsim::testing::SimProcess>(
            args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", dir / "config"}});
        std::string portLine;
        ASSERT_FALSE(sim->waitReady(&portLine).empty());
    }
    // The tool with the folder's vs.ald (unless `args` name a profile or a
    // stream) and Dashmere.ini (unless they name other settings).
    Result Run(std::vector<std::string> args)
    {
        if (std::find(args.begin(), args.end(), "--profile") == args.end() &&
            std::find(args.begin(), args.end(), "--stream") == args.end())
            args.insert(args.begin(), {"--profile", dir / "vs.ald"});
        if (std::find(args.begin(), args.end(), "--settings") == args.end())
            args.insert(args.begin(), {"--settings", dir / "Dashmere.ini"});
        return RunExactly(args);
    }
    // The tool with exactly `args`.
    static Result RunExactly(const std::vector<std::string> &args)
    {
        std::vector<const char *> argv;
        for (const std::string &a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int status = brivano_run::run(argv, out, err);
        return {status, out.str(), err.str()};
    }
};

}  // namespace simrun
