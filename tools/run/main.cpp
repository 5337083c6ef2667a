// brivano-run: chatter, a command or a macro on the port, without a window.
#include "cli.h"
#include "ProgramArgs.h"
#include "std_output.h"

#include <iostream>

int main(int argc, char **argv)
{
    const TProgramArgs args(argc, argv);   // UTF-8 on every platform
    int status;
    {
        // Written straight to the descriptor: see std_output.h.
        brivano_run::FdOutput stdoutBuffer(1);
        std::streambuf *const old = std::cout.rdbuf(&stdoutBuffer);
        status = brivano_run::run(args.Rest(), std::cout, std::cerr);
        std::cout.rdbuf(old);
    }
    return status;
}
