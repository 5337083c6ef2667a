#include "posixport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "lowlatency.h"
#include "modetext.h"
#include "portpath.h"
#include "termios2.h"

namespace serlink {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;
// Longer limits than this are as good as none and would overflow in ns.
constexpr std::int64_t kMaxLimitMs = std::int64_t{1} << 40;
constexpr std::int64_t kNoDeadline = -1;
// WaitFor's result when a cancel is pending.
constexpr int kCancelled = -2;

std::int64_t MsToNs(std::int64_t ms) { return std::min(ms, kMaxLimitMs) * kNsPerMs; }

// Waits for `events` on fd until `deadline` (kNoDeadline: no limit) or a
// cancel on cancelFd (-1: none).  Returns the revents (0 on time-out),
// kCancelled, or -1 with errno.
int WaitFor(int fd, short events, std::int64_t deadline, int cancelFd)
{
    for (;;) {
        struct timespec ts {};
        struct timespec *limit = nullptr;
        if (deadline != kNoDeadline) {
            std::int64_t left = std::max<std::int64_t>(deadline - MonotonicNs(), 0);
            ts.tv_sec = static_cast<time_t>(left / 1000000000);
            ts.tv_nsec = static_cast<long>(left % 1000000000);
            limit = &ts;
        }
        struct pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        int rc = ppoll(p, cancelFd >= 0 ? 2 : 1, limit, nullptr);
        if (rc > 0 && p[0].revents == 0 && p[1].revents != 0)
            return kCancelled;
        if (rc >= 0)
            return rc == 0 ? 0 : p[0].revents;
        if (errno != EINTR)
            return -1;
    }
}

bool Failed(short revents) { return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; }

} // namespace

std::int64_t MonotonicNs()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int OpenExclusive(const char *path, int dirFd)
{
    int fd = openat(dirFd, path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int held = 0;
    int err = 0;
    if (ioctl(fd, TIOCGEXCL, &held) == 0 && held) {
        err = EBUSY;           // someone holds it in exclusive mode (we may be root)
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = (errno == EWOULDBLOCK) ? EBUSY : errno;
    } else if (ioctl(fd, TIOCEXCL) != 0) {
        err = errno;           // not a terminal at all
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    // A freshly opened port starts with empty queues: nothing a previous user
    // left unread may pass for this user's echo or reply.
    tcflush(fd, TCIOFLUSH);
    return fd;
}

void CloseExclusive(int fd)
{
    if (fd < 0)
        return;
    ioctl(fd, TIOCNXCL);
    close(fd);
}

int ReadTimed(int fd, unsigned char *buf, int count, const Timeouts &t, int cancelFd)
{
    const std::int64_t start = MonotonicNs();
    const bool hasTotal = t.multiplier != 0 || t.constant != 0;
    const std::int64_t totalEnd =
        hasTotal ? start + MsToNs(std::int64_t{t.multiplier} * count + t.constant) : kNoDeadline;
    std::int64_t lastByte = 0;
    int got = 0;

    for (;;) {
        ssize_t r = read(fd, buf + got, static_cast<std::size_t>(count - got));
        if (r > 0) {
            got += static_cast<int>(r);
            lastByte = MonotonicNs();
            if (got == count)
                return got;
            continue;
        }
        if (r == 0) {           // hung up
            errno = EIO;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return -1;          // bytes read so far stay in buf; the read failed

        std::int64_t deadline = totalEnd;
        if (got > 0 && t.interval > 0) {
            std::int64_t gapEnd = lastByte + MsToNs(t.interval);
            deadline = (deadline == kNoDeadline) ? gapEnd : std::min(deadline, gapEnd);
        }
        if (deadline != kNoDeadline && MonotonicNs() >= deadline)
            return got;

        int revents = WaitFor(fd, POLLIN, deadline, cancelFd);
        if (revents == kCancelled)
            return got;
        if (revents < 0)
            return -1;
        if (Failed(static_cast<short>(revents)) && !(revents & POLLIN)) {
            errno = (revents & POLLNVAL) ? EBADF : EIO;
            return -1;
        }
    }
}

int WriteTimed(int fd, const unsigned char *buf, int count)
{
    const std::int64_t deadline = MonotonicNs() + MsToNs(std::int64_t{10} * count + 100);
    int sent = 0;

    for (;;) {
        ssize_t r = write(fd, buf + sent, static_cast<std::size_t>(count - sent));
        if (r > 0) {
            sent += static_cast<int>(r);
            if (sent == count)
                return sent;
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN)
            return -1;          // the bytes that went out do not make it a success

        if (MonotonicNs() >= deadline)
            return sent;
        int revents = WaitFor(fd, POLLOUT, deadline, -1);
        if (revents < 0)
            return -1;
        if (Failed(static_cast<short>(revents)) && !(revents & POLLOUT)) {
            errno = (revents & POLLNVAL) ? EBADF : EIO;
            return -1;
        }
    }
}

bool DropModemLines(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) == 0)
        return true;
    return errno == ENOTTY || errno == EINVAL;
}

int LastSystemError() { return errno; }

int SystemErrorOf(Cause cause)
{
    switch (cause) {
    case Cause::InvalidArgument: return EINVAL;
    case Cause::BadBuffer: return EFAULT;
    case Cause::NoSuchPort: return ENOENT;
    }
    return EINVAL;
}

void SystemErrorText(int error, char *buf, std::size_t cap)
{
    if (!buf || cap == 0)
        return;
    const int savedErrno = errno;
    char own[256];
    // GNU strerror_r: the text may be static or in `own`; thread-safe either way.
    const char *text = strerror_r(error, own, sizeof own);
    std::snprintf(buf, cap, "%s", text ? text : "");
    errno = savedErrno;
}

namespace port {
namespace {

// One port for the whole process.  All of it is constant-initialised, so
// loading the library runs no code.
int g_fd = -1;
bool g_lowLatencySet = false;   // switched on by us: put back at close
LineSettings g_line;
Timeouts g_timeouts;
// The cancel pipe: Cancel writes a byte that every read's wait sees until
// ResetCancel empties the pipe.  Made at the first open and never closed,
// so that a late Cancel cannot write into a descriptor reused since.
std::atomic<int> g_cancelRead{-1};
std::atomic<int> g_cancelWrite{-1};

} // namespace

bool IsOpen() { return g_fd >= 0; }

bool Open(int number)
{
    const std::string mapDir = PortMapDir();
    std::string path = ResolvePort(number, mapDir);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    int fd = -1;
    if (!mapDir.empty() && path == MapEntryPath(mapDir, number)) {
        // A map entry is followed only when the map is this user's own.
        const int dir = OpenMapEntryDir(path, geteuid());
        if (dir < 0)
            return false;
        fd = OpenExclusive(path.c_str() + mapDir.size() + 1, dir);
        const int err = errno;
        close(dir);
        errno = err;
    } else {
        fd = OpenExclusive(path.c_str());
    }
    if (fd < 0)
        return false;
    g_fd = fd;
    // Short echoes and replies must not wait for a USB adapter's latency
    // timer; drivers without the mode simply keep theirs.
    g_lowLatencySet = EnterLowLatency(g_fd);
    return true;
}

void Close()
{
    if (g_lowLatencySet)
        LeaveLowLatency(g_fd);
    g_lowLatencySet = false;
    CloseExclusive(g_fd);
    g_fd = -1;
}

// A Linux tty has fixed kernel buffers (4 KiB and more) and no call to size
// them, so asking for a size has nothing to do.
bool SetQueues(int, int) { return true; }

bool ReadSettings() { return ReadLineSettings(g_fd, g_line); }

bool ApplyMode(const char *mode)
{
    ModeSettings wanted;
    if (!ParseModeText(mode, wanted)) {
        errno = EINVAL;
        return false;
    }
    serlink::ApplyMode(wanted, g_line);
    return true;
}

bool WriteSettings()
{
    g_line.rtsCtsFlow = false;
    g_line.xonOutput = false;
    g_line.xonInput = false;
    return WriteLineSettings(g_fd, g_line) && DropModemLines(g_fd);
}

// The time-outs live here, not in the kernel; what can be read is whether
// the descriptor still stands.
bool ReadTimeouts() { return fcntl(g_fd, F_GETFL) >= 0; }

bool WriteTimeouts(const Timeouts &t)
{
    g_timeouts = t;
    return true;
}

int Read(unsigned char *buf, int count) { return ReadTimed(g_fd, buf, count, g_timeouts, g_cancelRead.load()); }

int Write(const unsigned char *buf, int count) { return WriteTimed(g_fd, buf, count); }

bool PurgeReceived() { return tcflush(g_fd, TCIFLUSH) == 0; }

std::string DevicePath(int number) { return ResolvePort(number, PortMapDir()); }

// Without a pipe (no descriptor to spare) reads simply cannot be cancelled.
void ResetCancel()
{
    const int savedErrno = errno;
    if (g_cancelRead.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            g_cancelRead.store(fds[0]);
            g_cancelWrite.store(fds[1]);
        }
    } else {
        unsigned char drain[64];
        while (read(g_cancelRead.load(), drain, sizeof drain) > 0) {
        }
    }
    errno = savedErrno;
}

int Cancel()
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

} // namespace port
} // namespace serlink
