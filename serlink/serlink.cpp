// The exported entry points and the last-failure record.
#include "serlink.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "failure.h"
#include "linesettings.h"
#include "lowlatency.h"
#include "modetext.h"
#include "portpath.h"
#include "posixport.h"
#include "termios2.h"

using namespace serlink;

extern "C" {
int errCode = 0;
char errText[SERLINK_ERRTEXT_SIZE] = "";
}

namespace {

// One port for the whole process.  All of it is constant-initialised, so
// loading the library runs no code.
constexpr std::size_t kModeCopySize = 128;
int g_fd = -1;
bool g_lowLatencySet = false;   // switched on by us: put back at close
char g_modeCopy[kModeCopySize] = "";
Timeouts g_timeouts;
// The cancel pipe: scCancel writes a byte that every read's wait sees
// until scInit empties the pipe.  Made at the first scInit and never closed,
// so that a late scCancel cannot write into a descriptor reused since.
std::atomic<int> g_cancelRead{-1};
std::atomic<int> g_cancelWrite{-1};

// Records a failure; `sysErrno` must be taken where the failure happened.
int Fail(int code, int sysErrno)
{
    errCode = code;
    FormatFailure(errText, sizeof errText, code, sysErrno);
    return -1;
}

void ClosePort()
{
    if (g_lowLatencySet)
        LeaveLowLatency(g_fd);
    g_lowLatencySet = false;
    CloseExclusive(g_fd);
    g_fd = -1;
}

// A new port starts with no cancel pending.  Without a pipe (no descriptor
// to spare) reads simply cannot be cancelled.
void ResetCancel()
{
    if (g_cancelRead.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        g_cancelRead.store(fds[0]);
        g_cancelWrite.store(fds[1]);
        return;
    }
    unsigned char drain[64];
    while (read(g_cancelRead.load(), drain, sizeof drain) > 0) {
    }
}

} // namespace

extern "C" {

int scInit(int port, const char *mode)
{
    // Opening again must not leak the port held so far, nor keep it locked.
    if (g_fd >= 0)
        ClosePort();
    const int savedErrno = errno;   // failures below record the errno of their own call
    ResetCancel();
    errno = savedErrno;

    // A text that does not fit the mode copy is refused before anything opens.
    if (!mode || strnlen(mode, kModeCopySize) >= kModeCopySize)
        return Fail(CannotBuildSettings, EINVAL);
    std::memcpy(g_modeCopy, mode, std::strlen(mode) + 1);

    char name[24];
    std::snprintf(name, sizeof name, "COM%d:", port);
    const int number = ComPortNumber(name);
    const std::string mapDir = PortMapDir();
    std::string path = ResolvePort(number, mapDir);
    if (path.empty())
        return Fail(CannotOpen, ENOENT);
    int fd = -1;
    if (!mapDir.empty() && path == MapEntryPath(mapDir, number)) {
        // A map entry is followed only when the map is this user's own.
        const int dir = OpenMapEntryDir(path, geteuid());
        if (dir < 0)
            return Fail(CannotOpen, errno);
        fd = OpenExclusive(path.c_str() + mapDir.size() + 1, dir);
        const int err = errno;
        close(dir);
        errno = err;
    } else {
        fd = OpenExclusive(path.c_str());
    }
    if (fd < 0)
        return Fail(CannotOpen, errno);
    g_fd = fd;
    // Short echoes and replies must not wait for a USB adapter's latency
    // timer; drivers without the mode simply keep theirs.
    g_lowLatencySet = EnterLowLatency(g_fd);

    // Queue sizes: a Linux tty has fixed kernel buffers (4 KiB and more) and
    // no call to size them, so asking for 1024 bytes each has nothing to do.

    LineSettings line;
    if (!ReadLineSettings(g_fd, line))
        return Fail(CannotReadSettings, errno);

    ModeSettings wanted;
    if (!ParseModeText(g_modeCopy, wanted))
        return Fail(CannotBuildSettings, EINVAL);
    ApplyMode(wanted, line);

    // Whatever the text or the device had: no flow control, DTR and RTS off.
    line.rtsCtsFlow = false;
    line.xonOutput = false;
    line.xonInput = false;

    if (!WriteLineSettings(g_fd, line) || !DropModemLines(g_fd))
        return Fail(CannotWriteSettings, errno);

    if (scTimeOut(5, 1, 10) != 0) {
        std::printf("Error %d: %s\n", errCode, errText);
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int scDone(void)
{
    if (g_fd < 0)
        return Fail(NotInitialised, errno);
    ClosePort();
    return 0;
}

int scTimeOut(int interval, int multiplier, int constant)
{
    if (g_fd < 0)
        return Fail(NotInitialised, errno);
    // The time-outs live here, not in the kernel; what can be read is
    // whether the descriptor still stands.
    if (fcntl(g_fd, F_GETFL) < 0)
        return Fail(CannotReadTimeouts, errno);
    if (interval < 0 || multiplier < 0 || constant < 0)
        return Fail(CannotWriteTimeouts, EINVAL);
    g_timeouts = Timeouts{interval, multiplier, constant};
    return 0;
}

int scRead(unsigned char *buf, int count)
{
    if (g_fd < 0)
        return Fail(NotInitialised, errno);
    if (count <= 0)
        return 0;
    if (!buf)
        return Fail(CannotRead, EFAULT);
    int n = ReadTimed(g_fd, buf, count, g_timeouts, g_cancelRead.load());
    return n < 0 ? Fail(CannotRead, errno) : n;
}

int scWrite(const unsigned char *buf, int count)
{
    if (g_fd < 0)
        return Fail(NotInitialised, errno);
    if (count <= 0)
        return 0;
    if (!buf)
        return Fail(CannotWrite, EFAULT);
    int n = WriteTimed(g_fd, buf, count);
    return n < 0 ? Fail(CannotWrite, errno) : n;
}

int scCancel(void)
{
    const int fd = g_cancelWrite.load();
    if (fd < 0)
        return -1;
    const int savedErrno = errno;   // a signal handler's caller keeps its errno
    const unsigned char one = 1;
    // A full pipe already holds a pending cancel.
    (void)!write(fd, &one, 1);
    errno = savedErrno;
    return 0;
}

int scAddChkSum(unsigned char *buf, unsigned int count)
{
    if (!buf || count >= static_cast<unsigned int>(INT_MAX))
        return -1;
    unsigned int sum = 0;
    for (unsigned int i = 0; i < count; ++i)
        sum += buf[i];
    buf[count] = static_cast<unsigned char>((256 - (sum & 0xFF)) & 0xFF);
    return static_cast<int>(count) + 1;
}

int scChkSum(const unsigned char *buf, unsigned int count)
{
    if (!buf && count > 0)
        return 0;
    unsigned int sum = 0;
    for (unsigned int i = 0; i < count; ++i)
        sum += buf[i];
    return (sum & 0xFF) == 0 ? 1 : 0;
}

int scErrCode(void) { return errCode; }

char *scErrText(void) { return errText; }

int scPortPath(int port, char *buf, int size)
{
    if (!buf || size <= 0)
        return -1;
    std::string path = ResolvePort(port, PortMapDir());
    if (path.empty() || path.size() >= static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

} // extern "C"
