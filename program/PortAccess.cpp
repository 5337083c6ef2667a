#include "PortAccess.h"
#include "SerialApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Has(const std::vector<gid_t> &groups, gid_t gid)
{
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::string GroupName(gid_t gid)
{
    std::vector<char> buf(16384);
    struct group g {};
    struct group *found = nullptr;
    if (getgrgid_r(gid, &g, buf.data(), buf.size(), &found) == 0 && found)
        return found->gr_name;
    return "number " + std::to_string(gid);
}

std::string UserName(uid_t uid)
{
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
        return found->pw_name;
    return "user number " + std::to_string(uid);
}

// Read and write both, by the mode bits (the kernel's rule without access
// control lists); root passes.
bool ModeAllows(const struct stat &st, const PortUser &user)
{
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR, kGroup = S_IRGRP | S_IWGRP, kOther = S_IROTH | S_IWOTH;
    if (user.Uid == 0)
        return true;
    if (st.st_uid == user.Uid)
        return (st.st_mode & kOwner) == kOwner;
    if (Has(user.Groups, st.st_gid))
        return (st.st_mode & kGroup) == kGroup;
    return (st.st_mode & kOther) == kOther;
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string NoPermission(const struct stat &st, const PortUser &user)
{
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR, kGroup = S_IRGRP | S_IWGRP, kOther = S_IROTH | S_IWOTH;
    const mode_t mode = st.st_mode;
    // A mode that keeps everyone out is the fault, whoever asks.
    const char *noOne = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0   ? "write it"
                        : (mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0 ? "read it"
                        : (mode & kOwner) != kOwner && (mode & kGroup) != kGroup && (mode & kOther) != kOther
                            ? "both read and write it"
                            : nullptr;
    if (noOne)
        return "no permission: the device's mode " + ModeText(mode) + " allows no one to " + noOne;
    // The owner's bits count for the owner, whatever the others may.
    if (st.st_uid == user.Uid)
        return "no permission: the device is yours, but its mode " + ModeText(mode) +
               " does not let its owner read and write it";
    // A group that may open it is the usual way in (dialout on Debian); the
    // root group is no way for a user.
    if ((st.st_mode & kGroup) == kGroup && st.st_gid != 0) {
        const std::string group = GroupName(st.st_gid);
        if (Has(user.Listed, st.st_gid) && !Has(user.Groups, st.st_gid))
            return "no permission: you are in the group " + group + " since this login began; log in again";
        return "no permission: add yourself to the group " + group + " and log in again";
    }
    return "no permission: only " + UserName(st.st_uid) + " may open it";
}

} // namespace

PortUser PortUser::Current()
{
    PortUser u;
    u.Uid = geteuid();
    u.AskKernel = true;
    u.Groups.push_back(getegid());
    const int n = getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(n));
        const int got = getgroups(n, more.data());
        if (got > 0)
            u.Groups.insert(u.Groups.end(), more.begin(), more.begin() + got);
    }
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        int count = 64;
        std::vector<gid_t> listed(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, listed.data(), &count) < 0) {
            listed.resize(static_cast<std::size_t>(count));
            getgrouplist(found->pw_name, found->pw_gid, listed.data(), &count);
        }
        listed.resize(static_cast<std::size_t>(std::max(count, 0)));
        u.Listed = std::move(listed);
    }
    return u;
}

namespace {

// An entry of this user's port map: the library follows it only by the map's
// owner rules.
bool InPortMap(const std::string &path)
{
    const std::string mapDir = serlink::PortMapDir();
    return !mapDir.empty() && path.size() > mapDir.size() + 1 && path.compare(0, mapDir.size(), mapDir) == 0 &&
           path[mapDir.size()] == '/' && path.find('/', mapDir.size() + 1) == std::string::npos;
}

} // namespace

std::string MapFaultText(const serlink::MapFault &fault)
{
    switch (fault.What) {
    case serlink::MapFault::None:
        break;
    case serlink::MapFault::Link:
        return fault.Path + " is a link, not a folder";
    case serlink::MapFault::NotFolder:
        return fault.Path + " is not a folder";
    case serlink::MapFault::NotOwned:
        return fault.Path + " belongs to " + UserName(fault.Owner) + ", not to you";
    case serlink::MapFault::CannotLook:
        return fault.Path + ": " + std::strerror(fault.Err);
    }
    return {};
}

std::string PortDeviceProblem(const std::string &path, const PortUser &user)
{
    const int savedErrno = errno;
    std::string problem;
    struct stat st {};
    if (const serlink::MapFault fault = InPortMap(path) ? serlink::MapEntryFault(path, user.Uid) : serlink::MapFault{};
        fault.What != serlink::MapFault::None) {
        problem = "not followed: " + MapFaultText(fault);
    } else if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        struct stat link {};
        char target[4096];
        ssize_t n = -1;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            n = readlink(path.c_str(), target, sizeof target - 1);
        if (err != ENOENT && err != ENOTDIR)
            problem = std::string("cannot be looked at: ") + std::strerror(err);
        else if (n > 0)
            problem = "no such device: " + std::string(target, static_cast<std::size_t>(n)) +
                      " is not there; plug that adapter in, or map the port again with brivano-ports";
        else
            problem = "no such device: plug the adapter in, or map the port with brivano-ports";
    } else if (!S_ISCHR(st.st_mode)) {
        problem = "not a serial device: map the port to one with brivano-ports";
    } else if (user.AskKernel ? faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES
                              : !ModeAllows(st, user)) {
        problem = NoPermission(st, user);
    }
    errno = savedErrno;
    return problem;
}
