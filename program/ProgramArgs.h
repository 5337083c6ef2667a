#pragma once
// What a terminal tool's main() takes from the system, the same on every
// platform: its arguments in UTF-8, as the core reads every name.  On Windows
// they come from the UTF-16 command line (argv holds them in the ANSI code
// page, which loses "Jürgen" in a code page without "ü"), and the console
// shows the UTF-8 the tools write until the object goes.
//
//   int main(int argc, char **argv)
//   {
//       const TProgramArgs args(argc, argv);
//       return run(args.Rest(), std::cout, std::cerr);
//   }

#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Platform.h"
#endif

class TProgramArgs {
public:
    TProgramArgs(int argc, char **argv)
    {
#ifdef _WIN32
        platform::UseUtf8Console();
        texts_ = platform::Arguments();
        if (texts_.empty())   // (no command line to be had: argv as it is)
            texts_.assign(argv, argv + argc);
#else
        texts_.assign(argv, argv + argc);
#endif
        for (const std::string &t : texts_)
            pointers_.push_back(t.c_str());
    }
#ifdef _WIN32
    ~TProgramArgs() { platform::RestoreConsole(); }
#endif
    TProgramArgs(const TProgramArgs &) = delete;
    TProgramArgs &operator=(const TProgramArgs &) = delete;

    // The arguments after the program's own name.
    std::span<const char *const> Rest() const
    {
        return pointers_.empty() ? std::span<const char *const>() : std::span<const char *const>(pointers_).subspan(1);
    }

private:
    std::vector<std::string> texts_;
    std::vector<const char *> pointers_;
};
