// The command line of brivano-ports.
#pragma once

#include <ostream>
#include <span>

namespace ports {

// Exit codes: 0 done, 1 refused or failed, 2 bad command line.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// `args` without the program name.  Listings and what was done go to `out`,
// refusals and failures to `err`.  The roots of sysfs and /dev are /sys and
// /dev unless --sys/--dev or BRIVANO_SYS_ROOT/BRIVANO_DEV_ROOT say otherwise.
int run(std::span<const char* const> args, std::ostream& out, std::ostream& err);

}  // namespace ports
