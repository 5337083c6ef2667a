// brivano-ports: the serial devices a port number can name, and the port map.
#include "cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    return ports::run(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), std::cout, std::cerr);
}
