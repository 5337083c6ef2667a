// brivano-ports: the serial devices a port number can name, and the port map.
#include "cli.h"
#include "ProgramArgs.h"

#include <iostream>

int main(int argc, char** argv)
{
    const TProgramArgs args(argc, argv);   // UTF-8 on every platform
    return ports::run(args.Rest(), std::cout, std::cerr);
}
