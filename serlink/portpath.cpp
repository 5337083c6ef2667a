#include "portpath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace serlink {
namespace {

bool Exists(const std::string &path, bool followLinks)
{
    struct stat st {};
    return (followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0;
}

std::string HomeDir()
{
    if (const char *home = secure_getenv("HOME"); home && *home == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

} // namespace

std::string PortMapDir()
{
    int savedErrno = errno;
    std::string dir;
    // Relative values are to be ignored, as the XDG rules say.
    if (const char *xdg = secure_getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        dir = std::string(xdg) + "/brivano/ports";
    else if (std::string home = HomeDir(); !home.empty())
        dir = home + "/.config/brivano/ports";
    errno = savedErrno;
    return dir;
}

std::string ResolvePort(int port, const std::string &mapDir, const std::string &devDir)
{
    if (port < 1)
        return {};
    int savedErrno = errno;
    std::string path;
    if (!mapDir.empty()) {
        std::string entry = mapDir + "/com" + std::to_string(port);
        if (Exists(entry, false))
            path = entry;
    }
    if (path.empty()) {
        std::string usb = devDir + "/ttyUSB" + std::to_string(port - 1);
        path = Exists(usb, true) ? usb : devDir + "/ttyS" + std::to_string(port - 1);
    }
    errno = savedErrno;
    return path;
}

int ComPortNumber(const char *name)
{
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (!name || upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M')
        return 0;
    long value = 0;
    const char *p = name + 3;
    if (*p < '0' || *p > '9')
        return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return 0;
    }
    if (p[0] != ':' || p[1] != '\0')
        return 0;
    return static_cast<int>(value);
}

} // namespace serlink
