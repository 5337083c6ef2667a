// brivano-run: chatter, a command or a macro on the port, without a window.
#include "cli.h"

#include <iostream>

int main(int argc, char **argv)
{
    return brivano_run::run(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)), std::cout,
                            std::cerr);
}
