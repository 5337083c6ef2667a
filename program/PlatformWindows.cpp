// The core's platform functions on Windows.
#include "Platform.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace platform {

// Gives the Win32 and C library file calls the POSIX manner the core expects. UTF-8 paths go
// through Wide on the way in, and system text comes back through Utf8. After a failed Win32 call,
// Failed turns the thread's last error into errno, so it has to run before another call can change
// that error. StatPath and FdStat each obtain a handle and pass it to InfoOf, which reads the
// record and closes it. The one state kept between calls is the console's former code page.
const char *const kSeparators = "/\\";

namespace {

// The first conversion measures, the second fills. The explicit length leaves the NUL out of the
// count: two bytes of "é" become one unit. Empty text returns early because the API treats length
// 0 as an error.
std::wstring Wide(const std::string &text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// errno for the thread's last Win32 error, as far as the core tells them apart.
int ErrnoOf(DWORD error)
{
    // Callers branch on these values: WriteWholeFile takes ENOENT as a free name, EEXIST as a
    // refusal and EBUSY as a reason to wait and try again.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;   // another program holds the file open
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

// Returns false so that bool functions can return it directly; functions returning int call it and
// then return -1.
bool Failed()
{
    errno = ErrnoOf(GetLastError());
    return false;
}

// Takes over `h` and closes it on both paths, so the caller must not use it afterwards.
bool InfoOf(HANDLE h, FileInfo &info, bool linkItself)
{
    BY_HANDLE_FILE_INFORMATION f {};
    if (!GetFileInformationByHandle(h, &f)) {
        // errno is set before CloseHandle, which may change the last error.
        const bool ok = Failed();
        CloseHandle(h);
        return ok;
    }
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    // Tested before the folder attribute, because a link to a folder carries both.
    if (linkItself && (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        info.Kind = FileKind::Link;
    else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.Kind = FileKind::Folder;
    else if (type == FILE_TYPE_CHAR)
        info.Kind = FileKind::Device;
    else if (type == FILE_TYPE_DISK)
        info.Kind = FileKind::Regular;
    else
        info.Kind = FileKind::Other;
    info.Mode = info.Kind == FileKind::Folder ? 0777 : (f.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    info.Device = f.dwVolumeSerialNumber;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 0x100000002.
    info.Inode = (std::uint64_t {f.nFileIndexHigh} << 32) | f.nFileIndexLow;
    info.Owner = info.Group = 0;
    info.Size = static_cast<std::int64_t>((std::uint64_t {f.nFileSizeHigh} << 32) | f.nFileSizeLow);
    return true;
}

bool StatPath(const std::string &path, FileInfo &info, bool linkItself)
{
    // No access asked: only the file's record is read, whoever holds it open.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (linkItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Backup semantics are what let CreateFileW open a folder; the reparse flag stops it at the
    // link instead of its target.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failed();
    return InfoOf(h, info, linkItself);
}

} // namespace

int Open(const std::string &path, int flags, int mode)
{
    int fd = -1;
    // Of `mode`, just the owner's write bit counts: 0666 creates a writable file, 0444 a read-only
    // one.
    const errno_t e = _wsopen_s(&fd, Wide(path).c_str(), flags | O_BINARY | O_NOINHERIT, _SH_DENYNO,
                                mode & 0200 ? _S_IREAD | _S_IWRITE : _S_IREAD);
    if (e != 0) {
        // The C library says EACCES for a file another program holds too.
        const DWORD error = GetLastError();
        errno = e == EACCES && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) ? EBUSY : e;
        return -1;
    }
    return fd;
}

int OpenToRead(const std::string &path) { return Open(path, O_RDONLY); }

long Read(int fd, void *data, std::size_t size)
{
    // _read takes an unsigned count and returns an int, so one call is capped at 1 GiB; a caller
    // wanting more has to loop.
    return _read(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

long Write(int fd, const void *data, std::size_t size)
{
    // Larger buffers give a short count, and writeAll goes on with the rest.
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
}

int Close(int fd) { return _close(fd); }

bool CutTo(int fd, std::int64_t size) { return _chsize_s(fd, size) == 0 && _lseeki64(fd, size, SEEK_SET) == size; }

int SyncData(int fd) { return Sync(fd); }

int Sync(int fd)
{
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // Pipes and consoles count as done without a flush.
    if (GetFileType(h) != FILE_TYPE_DISK || FlushFileBuffers(h))
        return 0;
    Failed();
    return -1;
}

int MakeTemp(std::string &pattern)
{
    // A shorter pattern would make size() - 6 wrap around.
    if (pattern.size() < 6)
        return errno = EINVAL, -1;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id keeps two programs started in the same tick from trying the same names.
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int tries = 0; tries < 1000; ++tries) {
        for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes the generator's upper bits, since the low ones repeat after short cycles.
            pattern[i] = kLetters[(seed >> 16) % 36];
        }
        // O_EXCL makes creation fail on a taken name, so the file is new. EEXIST tries again with
        // the advanced seed; another error ends the search.
        const int fd = Open(pattern, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return errno = EEXIST, -1;
}

int Remove(const std::string &path) { return DeleteFileW(Wide(path).c_str()) ? 0 : (Failed(), -1); }

int Rename(const char *from, const char *to)
{
    const std::wstring target = Wide(to);
    if (MoveFileExW(Wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    Failed();
    // A file another program holds open cannot be replaced, and the system
    // says only "access denied": whether it is held shows when it is opened
    // to be deleted, with every kind of sharing granted.
    if (errno == EACCES) {
        // Opening for DELETE changes nothing. A sharing violation turns EACCES into EBUSY, which
        // WriteWholeFile waits on; otherwise EACCES stands and it gives up at once.
        const HANDLE h = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        else if (GetLastError() == ERROR_SHARING_VIOLATION)
            errno = EBUSY;
    }
    return -1;
}

int RenameNoReplace(const std::string &from, const std::string &to)
{
    // Without the replace flag an existing `to` makes the move fail, which ErrnoOf reports as
    // EEXIST.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    Failed();
    return -1;
}

void SyncFolder(const std::string &) {}   // MOVEFILE_WRITE_THROUGH did it

bool Stat(const std::string &path, FileInfo &info) { return StatPath(path, info, false); }

bool LinkStat(const std::string &path, FileInfo &info) { return StatPath(path, info, true); }

bool FdStat(int fd, FileInfo &info)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    // InfoOf closes its handle, so it gets a duplicate and `fd` stays open.
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(fd)), GetCurrentProcess(), &h,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
        return Failed();
    return InfoOf(h, info, false);
}

bool ReadLink(const std::string &, std::string &) { return false; }   // links are followed by the system

bool MayWrite(const std::string &path, bool folder)
{
    FileInfo info;
    if (!Stat(path, info))
        return false;
    if (folder || info.Kind == FileKind::Folder)
        return true;   // Windows has no write bit on folders; the open will tell
    // Mode comes from the read-only attribute: 0444 has no 0200 bit and is refused, 0666 passes.
    // Access lists are not consulted, so the open can still fail.
    if ((info.Mode & 0200) == 0)
        return errno = EACCES, false;
    return true;
}

unsigned NewFileMode() { return 0666; }

// Reports success so that WriteWholeFile carries on to the rename.
bool SetMode(int, unsigned) { return true; }

void KeepOwner(int, const FileInfo &) {}

std::string ExecutablePath()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A path that does not fit returns the full buffer size, so that counts as unknown too.
    if (n == 0 || n >= buf.size())
        return {};
    buf.resize(n);
    return Utf8(buf);
}

std::string Utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> Arguments()
{
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree. On failure the
    // result is empty, without even the program's name.
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!wide)
        return out;
    for (int i = 0; i < count; ++i)
        out.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return out;
}

namespace {
UINT g_consoleCodePage = 0;   // the console's own, while it writes UTF-8
} // namespace

void UseUtf8Console()
{
    const UINT was = GetConsoleOutputCP();
    // A second call finds UTF-8 already set and keeps the saved page. With no console `was` is 0
    // and nothing changes.
    if (was != 0 && was != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        g_consoleCodePage = was;
}

void RestoreConsole()
{
    if (g_consoleCodePage != 0)
        SetConsoleOutputCP(g_consoleCodePage);
    // Makes a repeated call do nothing.
    g_consoleCodePage = 0;
}

void BinaryMode(int fd)
{
    // Text still buffered was written under the old mode, so it goes out before the switch.
    if (fd == 1 || fd == 2)
        std::fflush(fd == 1 ? stdout : stderr);
    _setmode(fd, _O_BINARY);
}

std::string SystemText(unsigned long error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in `text`, hence the cast.
    // IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are given.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
        wide.pop_back();
    // An error without a system text still yields something to show, such as "error 5" for 5.
    return wide.empty() ? "error " + std::to_string(error) : Utf8(wide);
}

} // namespace platform
