#pragma once
// What the core asks of the operating system where POSIX and Windows differ:
// files opened without passing them to child programs, durable writes, a
// file's kind and identity, renames that replace or refuse to.  One file per
// platform (PlatformPosix.cpp, PlatformWindows.cpp); the rest of the core
// includes no system header for files.
//
// Paths are UTF-8; open flags are the <fcntl.h> names both platforms share
// (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_EXCL).  Failures return
// -1 or false with errno set, as the POSIX calls do.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Path separators: "/" on POSIX, "/" and "\" on Windows.
extern const char *const kSeparators;

// open(2): never inherited by programs the process starts, and bytes
// unchanged on Windows (no text mode).
int Open(const std::string &path, int flags, int mode = 0666);
// Like Open for reading, but a FIFO or terminal in the file's place does not
// block the open.
int OpenToRead(const std::string &path);
long Read(int fd, void *data, std::size_t size);
long Write(int fd, const void *data, std::size_t size);
int Close(int fd);
// Cuts the file to `size` bytes and writes on from there.
bool CutTo(int fd, std::int64_t size);
// The data written reaches the disk.  Files that cannot be synchronised (a
// pipe, a terminal) count as done.
int SyncData(int fd);
// The data and the file's own record reach the disk.
int Sync(int fd);
// A new file from `pattern` ending in "XXXXXX", which is filled in.
int MakeTemp(std::string &pattern);
int Remove(const std::string &path);
// rename(2): `to` is replaced when there.
int Rename(const char *from, const char *to);
// Fails with EEXIST when `to` is there, whoever made it meanwhile.
int RenameNoReplace(const std::string &from, const std::string &to);
// After a rename in `folder`: the folder's new entry reaches the disk (where
// the system has such a thing).
void SyncFolder(const std::string &folder);

enum class FileKind { Regular, Folder, Link, Device, Other };

struct FileInfo {
    FileKind Kind = FileKind::Other;
    unsigned Mode = 0;          // permission bits (07777); 0444 or 0666 on Windows
    std::uint64_t Device = 0;   // the device (volume) and the file on it:
    std::uint64_t Inode = 0;    // one file when both are equal
    unsigned Owner = 0, Group = 0;
    std::int64_t Size = 0;
};

// stat(2) (following links), lstat(2) (the link itself), fstat(2).
bool Stat(const std::string &path, FileInfo &info);
bool LinkStat(const std::string &path, FileInfo &info);
bool FdStat(int fd, FileInfo &info);
// What a link points at; false when `path` is no link.
bool ReadLink(const std::string &path, std::string &target);
// Whether this process may write `path` (and enter it, for a folder), by its
// effective identity.
bool MayWrite(const std::string &path, bool folder);
// The permission bits a new file gets (0666 less the process's mask).
unsigned NewFileMode();
// Gives the file at `fd` the mode, and the owner and group of `old` as far as
// the process may (both nothing on Windows).
bool SetMode(int fd, unsigned mode);
void KeepOwner(int fd, const FileInfo &old);

// The running program's own file; empty when unknown.
std::string ExecutablePath();

#ifdef _WIN32
// UTF-8 of a system text in UTF-16.
std::string Utf8(const std::wstring &text);
// The program's arguments, its name first, in UTF-8 from the command line
// Windows keeps in UTF-16 (argv has them in the ANSI code page, which cannot
// hold every name).
std::vector<std::string> Arguments();
// The console shows UTF-8 output until RestoreConsole puts its own code page back.
void UseUtf8Console();
void RestoreConsole();
// Standard stream `fd` passes bytes unchanged (no CR LF, no end at $1A).
void BinaryMode(int fd);
// The system's text for a Win32 error in UTF-8, without its line end.
std::string SystemText(unsigned long error);
#endif

}  // namespace platform
