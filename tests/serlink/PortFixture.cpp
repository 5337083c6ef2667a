#include "PortFixture.h"

#include <cstring>

std::string PortTest::Expected(const char *tableText, int sysErrno)
{
    return std::string(tableText) + "\nWindows error: " + std::strerror(sysErrno);
}
