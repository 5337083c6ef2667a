// brivano-alb2bin: a .alb log of memory reads -> a binary image.
#include "cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    return alb2bin::run(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), std::cout,
                        std::cerr);
}
