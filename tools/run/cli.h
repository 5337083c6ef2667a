// The command line of brivano-run.
#pragma once

#include <ostream>
#include <span>

namespace brivano_run {

// Exit codes: 0 every exchange passed, 1 at least one failed (or the image or
// the log failed during the run), 2 the run could not start (bad option,
// profile that does not compile, port that does not open, log that cannot be
// created).  A second SIGINT or SIGTERM ends at once with 128 + its number.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// `args` without the program name.  Traffic lines go to `out` (coloured when
// it is the standard output on a terminal), the summary and every message to
// `err`.
int run(std::span<const char *const> args, std::ostream &out, std::ostream &err);

}  // namespace brivano_run
