// The simulator built beside the tests, started with ECMSIM_BINARY.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

namespace ecmsim::testing {

using harness::Client;
using harness::GenerousMs;

class SimProcess : public harness::SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args, const Env& env = {})
        : harness::SimProcess(ECMSIM_BINARY, args, env)
    {
    }

    // Reads the PTY line (and the PORT line into `portLine`, when given) up
    // to READY and returns the terminal's path; fails the test and returns
    // an empty text when the lines differ.
    std::string waitReady(std::string* portLine = nullptr);
};

}  // namespace ecmsim::testing
