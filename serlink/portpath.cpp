#include "portpath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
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
        dir = xdg;
    else if (std::string home = HomeDir(); !home.empty())
        dir = home + "/.config";
    errno = savedErrno;
    if (dir.empty())
        return dir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return (dir == "/" ? "" : dir) + "/brivano/ports";
}

std::string ResolvePort(int port, const std::string &mapDir, const std::string &devDir)
{
    if (port < 1)
        return {};
    int savedErrno = errno;
    std::string path;
    if (!mapDir.empty()) {
        std::string entry = MapEntryPath(mapDir, port);
        if (Exists(entry, false))
            path = entry;
    }
    if (path.empty()) {
        // USB serial adapters first, then USB modems (CDC ACM: Arduino-based
        // interfaces), then the built-in ports.
        const std::string n = std::to_string(port - 1);
        for (const char *kind : {"ttyUSB", "ttyACM"}) {
            if (std::string candidate = devDir + "/" + kind + n; Exists(candidate, true)) {
                path = candidate;
                break;
            }
        }
        if (path.empty())
            path = devDir + "/ttyS" + n;
    }
    errno = savedErrno;
    return path;
}

std::string MapEntryPath(const std::string &mapDir, int port)
{
    return mapDir + "/com" + std::to_string(port);
}

int MakeMapDir(const std::string &dir)
{
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int LinkMapEntry(const std::string &mapDir, int port, const std::string &target)
{
    const std::string entry = MapEntryPath(mapDir, port);
    const std::string temporary = mapDir + "/.com" + std::to_string(port) + ".new." + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0)
        return errno;
    if (rename(temporary.c_str(), entry.c_str()) != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        return err;
    }
    return 0;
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
