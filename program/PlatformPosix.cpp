// The core's platform functions on POSIX systems (Linux).
#include "Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

// Wraps the Linux file calls thinly, so errno stays as the kernel set it and a caller can read the
// reason right after -1 or false. The three stat functions differ just in the call they make; Fill
// then translates the record for them. Replacing a file runs in a fixed order: MakeTemp, Write,
// KeepOwner, SetMode, Sync, Close, then a rename, so the name appears once its bytes are on disk.
const char *const kSeparators = "/";

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

// `st` is a reference, so it is read after the call in the first argument has filled it. On
// failure `info` keeps its old values.
bool Fill(int rc, const struct stat &st, FileInfo &info)
{
    if (rc != 0)
        return false;
    info.Kind = KindOf(st.st_mode);
    // Drops the file type bits: 0100644 becomes 0644.
    info.Mode = st.st_mode & 07777;
    info.Device = st.st_dev;
    info.Inode = st.st_ino;
    info.Owner = st.st_uid;
    info.Group = st.st_gid;
    info.Size = st.st_size;
    return true;
}

} // namespace

int Open(const std::string &path, int flags, int mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }

int OpenToRead(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }

long Read(int fd, void *data, std::size_t size) { return ::read(fd, data, size); }

long Write(int fd, const void *data, std::size_t size) { return ::write(fd, data, size); }

int Close(int fd) { return ::close(fd); }

// ftruncate leaves the file offset alone: cut from 500 to 300 without the seek, the next write
// would leave 200 zero bytes.
bool CutTo(int fd, std::int64_t size) { return ::ftruncate(fd, size) == 0 && ::lseek(fd, size, SEEK_SET) == size; }

int SyncData(int fd)
{
    if (::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return 0;
    return -1;
}

int Sync(int fd) { return ::fsync(fd); }

int MakeTemp(std::string &pattern) { return ::mkostemp(pattern.data(), O_CLOEXEC); }

int Remove(const std::string &path) { return ::unlink(path.c_str()); }

int Rename(const char *from, const char *to) { return ::rename(from, to); }

int RenameNoReplace(const std::string &from, const std::string &to)
{
    // The kernel checks and renames in one step, so no other process can create `to` in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: link() fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    ::unlink(from.c_str());
    // The file is already in place as `to`, so this is success even if the old name could not be
    // removed.
    return 0;
}

void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Stat(const std::string &path, FileInfo &info)
{
    struct stat st {};
    return Fill(::stat(path.c_str(), &st), st, info);
}

bool LinkStat(const std::string &path, FileInfo &info)
{
    struct stat st {};
    return Fill(::lstat(path.c_str(), &st), st, info);
}

bool FdStat(int fd, FileInfo &info)
{
    struct stat st {};
    return Fill(::fstat(fd, &st), st, info);
}

bool ReadLink(const std::string &path, std::string &target)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    // Some links, as in /proc, report size 0, hence 255. The spare byte shows truncation: for size
    // 10 the buffer holds 11, and a result of 11 means the target may be cut.
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size())
        return false;
    target.assign(buf.data(), static_cast<std::size_t>(n));
    return true;
}

bool MayWrite(const std::string &path, bool folder)
{
    return ::faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
}

unsigned NewFileMode()
{
    // Reading the mask means setting it; the core writes files from one thread.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // A mask of 022 gives 0644.
    return 0666 & ~mask;
}

bool SetMode(int fd, unsigned mode) { return ::fchmod(fd, mode) == 0; }

void KeepOwner(int fd, const FileInfo &old)
{
    // A refused change alters neither id, so the group is tried alone; -1 leaves the owner as it
    // is.
    if (::fchown(fd, old.Owner, old.Group) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), old.Group);   // keep the group at least
}

std::string ExecutablePath()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no NUL and cuts silently, so a full buffer counts as unknown.
    return n > 0 && static_cast<std::size_t>(n) < buf.size() ? std::string(buf.data(), static_cast<std::size_t>(n))
                                                             : std::string();
}

} // namespace platform
