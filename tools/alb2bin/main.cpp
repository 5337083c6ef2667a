// brivano-alb2bin: a .alb log of memory reads -> a binary image.
#include "cli.h"
#include "ProgramArgs.h"

#include <iostream>

int main(int argc, char** argv)
{
    const TProgramArgs args(argc, argv);   // UTF-8 on every platform
    return alb2bin::run(args.Rest(), std::cout, std::cerr);
}
