#include "portpath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

namespace {

// One descriptor, closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Root owns the system the map leads into anyway.
bool Trusted(uid_t owner, uid_t uid)
{
    return owner == uid || owner == 0;
}

int Refuse(MapFault &fault, MapFault::Kind kind, const std::string &path, uid_t owner = 0, int err = 0)
{
    fault = {kind, path, owner, err};
    errno = kind == MapFault::NotFolder ? ENOTDIR : kind == MapFault::CannotLook ? err : EACCES;
    return -1;
}

} // namespace

int OpenMapDir(const std::string &mapDir, uid_t uid, bool create, MapFault &fault)
{
    fault = {};
    std::vector<std::string> names;
    for (std::size_t at = 0; at < mapDir.size();) {
        std::size_t end = mapDir.find('/', at);
        if (end == std::string::npos)
            end = mapDir.size();
        if (end > at)
            names.push_back(mapDir.substr(at, end - at));
        at = end + 1;
    }
    if (mapDir.empty() || mapDir[0] != '/' || names.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Folder by folder through descriptors, so that what was checked is what
    // is used, even while someone renames things on the way.
    Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir.Get() < 0 || fstat(dir.Get(), &st) != 0)
        return Refuse(fault, MapFault::CannotLook, "/", 0, errno);
    uid_t dirOwner = st.st_uid;
    std::string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char *name = names[i].c_str();
        const std::string here = path + "/" + names[i];
        const bool mapFolder = i + 2 >= names.size();   // ports and the folder holding it
        if (fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Refuse(fault, MapFault::CannotLook, here, 0, errno);
            if (!create) {
                errno = ENOENT;
                return -1;
            }
            // Every folder there is has passed; make the rest only in our own.
            if (dirOwner != uid)
                return Refuse(fault, MapFault::NotOwned, path.empty() ? "/" : path, dirOwner);
            if ((mkdirat(dir.Get(), name, 0700) != 0 && errno != EEXIST) ||
                fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Refuse(fault, MapFault::CannotLook, here, 0, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (mapFolder)
                return Refuse(fault, MapFault::Link, here);
            if (!Trusted(st.st_uid, uid))
                return Refuse(fault, MapFault::NotOwned, here, st.st_uid);
        }
        Fd next(openat(dir.Get(), name, O_PATH | O_DIRECTORY | O_CLOEXEC | (mapFolder ? O_NOFOLLOW : 0)));
        if (next.Get() < 0)
            return errno == ENOTDIR ? Refuse(fault, MapFault::NotFolder, here)
                                    : Refuse(fault, MapFault::CannotLook, here, 0, errno);
        if (fstat(next.Get(), &st) != 0)
            return Refuse(fault, MapFault::CannotLook, here, 0, errno);
        if (!Trusted(st.st_uid, uid))
            return Refuse(fault, MapFault::NotOwned, here, st.st_uid);
        dirOwner = st.st_uid;
        dir.Reset(next.Release());
        path = here;
    }
    return dir.Release();
}

namespace {

// The names of `path` in order, empty ones and "." dropped.
void PushNames(const std::string &path, std::deque<std::string> &names, bool front)
{
    std::vector<std::string> found;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at && path.compare(at, end - at, ".") != 0)
            found.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    if (front)
        names.insert(names.begin(), found.begin(), found.end());
    else
        names.insert(names.end(), found.begin(), found.end());
}

std::string Below(const std::string &folder, const std::string &name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The kernel's own bound on the links of one path.
constexpr int MaxLinks = 40;

// Follows `names` from the folder `start` (at `path`, which has passed) as
// the kernel would, link by link, and checks on the way that no one but the
// user and root chose where it leads: each link followed must be theirs,
// and so must each folder a name is looked up in (its owner may put anything
// under that name).  The last name is the end of the way: what it is, and
// whose, its own mode decides when it is opened.
// Returns 0 when the whole way is there and passes; -1 with `fault` set
// (errno EACCES) when it is refused; -1 with errno and no fault when it is
// broken (a name missing, a file where a folder belongs, a loop), where the
// kernel would fail the open as well.  Nobody else can change a way that
// passed (short of write access given to others on a folder of the user's or
// root's); a broken one is never handed on, since another user may be about
// to fill the gap in a shared folder such as /tmp.
int FollowChain(int start, std::string path, std::deque<std::string> names, uid_t uid, MapFault &fault)
{
    Fd dir(fcntl(start, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (dir.Get() < 0 || fstat(dir.Get(), &st) != 0)
        return -1;
    uid_t dirOwner = st.st_uid;
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            // Where ".." leads its folder's owner cannot change.
            Fd up(openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (up.Get() < 0 || fstat(up.Get(), &st) != 0)
                return -1;
            dirOwner = st.st_uid;
            dir.Reset(up.Release());
            // The folder's own name: the one it was reached by may go through
            // a link of the user's, which ".." does not go back through.
            char real[PATH_MAX];
            const std::string self = "/proc/self/fd/" + std::to_string(dir.Get());
            const ssize_t n = readlink(self.c_str(), real, sizeof real);
            if (n > 0 && real[0] == '/' && static_cast<std::size_t>(n) < sizeof real) {
                path.assign(real, static_cast<std::size_t>(n));
            } else {
                const std::size_t slash = path.rfind('/');
                path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
            }
            continue;
        }
        const std::string here = Below(path, name);
        if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (!Trusted(dirOwner, uid))
                return Refuse(fault, MapFault::NotOwned, path, dirOwner);
            errno = err;
            return -1;
        }
        // The link is named before its folder: it is the way someone chose.
        if (S_ISLNK(st.st_mode) && !Trusted(st.st_uid, uid))
            return Refuse(fault, MapFault::NotOwned, here, st.st_uid);
        if (!Trusted(dirOwner, uid))
            return Refuse(fault, MapFault::NotOwned, path, dirOwner);
        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks) {
                errno = ELOOP;
                return -1;
            }
            std::vector<char> target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX);
            const ssize_t n = readlinkat(dir.Get(), name.c_str(), target.data(), target.size());
            if (n < 0)
                return -1;
            if (n == 0 || static_cast<std::size_t>(n) == target.size()) {
                // Empty, or changed while read: nothing to go by.
                errno = n == 0 ? ENOENT : EAGAIN;
                return -1;
            }
            const std::string to(target.data(), static_cast<std::size_t>(n));
            if (to[0] == '/') {
                Fd top(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (top.Get() < 0 || fstat(top.Get(), &st) != 0)
                    return -1;
                dirOwner = st.st_uid;
                dir.Reset(top.Release());
                path = "/";
            }
            PushNames(to, names, true);
            continue;
        }
        if (names.empty())
            break;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        Fd next(openat(dir.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0 || fstat(next.Get(), &st) != 0)
            return -1;
        dirOwner = st.st_uid;
        dir.Reset(next.Release());
        path = here;
    }
    return 0;
}

} // namespace

int OpenMapEntryDir(const std::string &entry, uid_t uid, MapFault *fault)
{
    MapFault own;
    MapFault &f = fault ? *fault : own;
    f = {};
    const std::size_t slash = entry.rfind('/');
    if (slash == std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    Fd dir(OpenMapDir(entry.substr(0, slash), uid, false, f));
    if (dir.Get() < 0)
        return -1;
    // A link another user made leads wherever that user wants.
    struct stat st {};
    const char *name = entry.c_str() + slash + 1;
    if (fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir.Release();
    if (!Trusted(st.st_uid, uid))
        return Refuse(f, MapFault::NotOwned, entry, st.st_uid);
    // So does any link on the way from the entry to the device.
    if (S_ISLNK(st.st_mode) && FollowChain(dir.Get(), entry.substr(0, slash), {name}, uid, f) != 0)
        return -1;
    return dir.Release();
}

MapFault PathFault(const std::string &path, uid_t uid)
{
    const int savedErrno = errno;
    MapFault fault;
    std::deque<std::string> names;
    PushNames(path, names, false);
    if (!path.empty() && path[0] == '/')
        if (Fd top(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); top.Get() >= 0)
            FollowChain(top.Get(), "/", std::move(names), uid, fault);
    errno = savedErrno;
    return fault;
}

MapFault MapEntryFault(const std::string &entry, uid_t uid)
{
    const int savedErrno = errno;
    MapFault fault;
    if (const int dir = OpenMapEntryDir(entry, uid, &fault); dir >= 0)
        close(dir);
    errno = savedErrno;
    return fault;
}

int MakeMapDir(const std::string &dir)
{
    MapFault fault;
    const int fd = OpenMapDir(dir, geteuid(), true, fault);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

int LinkMapEntry(const std::string &mapDir, int port, const std::string &target)
{
    MapFault fault;
    Fd dir(OpenMapDir(mapDir, geteuid(), false, fault));
    if (dir.Get() < 0)
        return errno;
    return LinkMapEntryAt(dir.Get(), port, target);
}

int LinkMapEntryAt(int mapDirFd, int port, const std::string &target)
{
    const std::string entry = "com" + std::to_string(port);
    const std::string temporary = "." + entry + ".new." + std::to_string(getpid());
    unlinkat(mapDirFd, temporary.c_str(), 0);
    if (symlinkat(target.c_str(), mapDirFd, temporary.c_str()) != 0)
        return errno;
    if (renameat(mapDirFd, temporary.c_str(), mapDirFd, entry.c_str()) != 0) {
        const int err = errno;
        unlinkat(mapDirFd, temporary.c_str(), 0);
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
