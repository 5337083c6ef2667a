/*
 * Wraps the harness's wait for the start lines, turning a missing one into a test failure.
 */
#include "sim_process.h"

#include <gtest/gtest.h>

namespace ecmsim::testing {

std::string SimProcess::waitReady(std::string* portLine)
{
    const auto ready = harness::SimProcess::waitReady(portLine != nullptr);
    if (!ready) {
        // Not fatal: the test runs on with an empty path and has to check its client.
        ADD_FAILURE() << "the simulator did not print its PTY" << (portLine ? ", PORT" : "") << " and READY lines";
        return {};
    }
    if (portLine)
        *portLine = "PORT " + ready->portEntry;
    return ready->pty;
}

}  // namespace ecmsim::testing
