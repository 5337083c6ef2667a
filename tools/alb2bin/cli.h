// The command line of brivano-alb2bin.
#pragma once

#include <ostream>
#include <span>

namespace alb2bin {

// Exit codes: 0 image written, 1 bad log or failed input/output, 2 bad command line.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// `args` without the program name.  The image goes to `out` for "-o -";
// messages go to `err`, the summary to `out` (to `err` when `out` holds the image).
int run(std::span<const char* const> args, std::ostream& out, std::ostream& err);

}  // namespace alb2bin
