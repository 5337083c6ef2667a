// The line a port choice shows, the same on every platform.
#include "PortAccess.h"
#include "SerialApi.h"

#include <algorithm>

std::string PortDeviceLine(int32_t port, const SerialApi &api, const PortUser &user)
{
    char path[1024];
    const int n = port >= 1 ? api.scPortPath(port, path, static_cast<int>(sizeof path)) : -1;
    if (n < 0)
        return {};
    const std::string device(path, static_cast<std::size_t>(std::min<int>(n, sizeof path)));
    std::string line = "Port " + std::to_string(port) + " is " + device;
    if (const std::string problem = PortDeviceProblem(device, user); !problem.empty())
        line += ": " + problem;
    return line;
}
