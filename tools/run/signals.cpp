#include "signals.h"

#include "serlink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace brivano_run::signals {

namespace {

volatile sig_atomic_t g_interrupts = 0;   // SIGINT and SIGTERM: the second ends at once
// Also set from the key thread of --watch.
std::atomic<int> g_stop{0};
std::atomic<int> g_skips{0};
volatile sig_atomic_t g_portOpen = 0;
volatile sig_atomic_t g_restoreTerminal = 0;
termios g_saved{};
const char *volatile g_leave = nullptr;
// The watchdog's wake-up pipe, -1 when none watches.
std::atomic<int> g_wake{-1};
// The watchdog has cancelled reads: a port opened after that is cancelled too.
std::atomic<bool> g_cancelled{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_old[std::size(StopSignals) + 1]{};   // and SIGUSR1

int TrackedInit(int port, const char *mode)
{
    const int r = RealSerialApi().scInit(port, mode);
    // A failed configuration can leave the device open until scDone.
    g_portOpen = 1;
    // scInit forgets a pending cancel; a stop that has waited long enough keeps it.
    if (g_cancelled.load())
        ::scCancel();
    return r;
}

int TrackedDone()
{
    const int r = RealSerialApi().scDone();
    g_portOpen = 0;
    return r;
}

// Only async-signal-safe calls: the library's close is ioctl and close.
[[noreturn]] void EndAtOnce(int sig)
{
    if (g_portOpen)
        RealSerialApi().scDone();
    if (g_restoreTerminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        if (const char *leave = g_leave)
            (void)!::write(STDOUT_FILENO, leave, std::strlen(leave));
    }
    ::_exit(128 + sig);
}

// Only what a signal handler may do: atomics and a write.
void StopNow()
{
    g_stop = 1;
    if (const int fd = g_wake.load(); fd >= 0)
        (void)!::write(fd, "s", 1);
}

void Stop(int sig)
{
    const int savedErrno = errno;
    if (sig == SIGINT || sig == SIGTERM) {
        g_interrupts = g_interrupts + 1;
        if (g_interrupts >= 2)
            EndAtOnce(sig);
    }
    StopNow();
    errno = savedErrno;
}

void Skip(int) { g_skips.fetch_add(1); }

}  // namespace

const SerialApi &trackedSerialApi()
{
    static const SerialApi api = [] {
        SerialApi a = RealSerialApi();
        a.scInit = TrackedInit;
        a.scDone = TrackedDone;
        return a;
    }();
    return api;
}

Guard::Guard()
{
    g_interrupts = 0;
    g_stop = 0;
    g_skips = 0;
    g_cancelled = false;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a pause ends when a signal comes
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        const int sig = StopSignals[i];
        ::sigaction(sig, nullptr, &g_old[i]);
        // Started under nohup (or with a closed pipe ignored): left as it was.
        if ((sig == SIGHUP || sig == SIGPIPE) && g_old[i].sa_handler == SIG_IGN)
            continue;
        sa.sa_handler = Stop;
        ::sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = Skip;
    ::sigaction(SIGUSR1, &sa, &g_old[std::size(StopSignals)]);
}

Guard::~Guard()
{
    for (std::size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], &g_old[i], nullptr);
    ::sigaction(SIGUSR1, &g_old[std::size(StopSignals)], nullptr);
}

bool stopRequested() { return g_stop != 0; }

int skips() { return g_skips; }

void requestStop()
{
    const int savedErrno = errno;
    StopNow();
    errno = savedErrno;
}

void requestSkip() { g_skips.fetch_add(1); }

ReadWatchdog::ReadWatchdog(Clock::time_point deadline, Clock::duration grace)
{
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
        return;   // no watchdog: a stop waits for the read as it always did
    // The thread takes no signal: the handlers interrupt the run's own waits.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        thread_ = std::thread(&ReadWatchdog::watch, this, deadline, grace);
    } catch (const std::system_error &) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    g_wake.store(wake_[1]);
    if (g_stop)
        (void)!::write(wake_[1], "s", 1);   // a stop that came before the watch began
}

ReadWatchdog::~ReadWatchdog()
{
    g_wake.store(-1);
    if (thread_.joinable()) {
        (void)!::write(wake_[1], "e", 1);
        thread_.join();
    }
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void ReadWatchdog::watch(Clock::time_point deadline, Clock::duration grace)
{
    Clock::time_point cancelAt =
        deadline < Clock::time_point::max() - grace ? deadline + grace : Clock::time_point::max();
    for (;;) {
        int timeoutMs = -1;
        if (cancelAt != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(cancelAt - Clock::now()).count();
            if (left <= 0) {
                g_cancelled = true;
                ::scCancel();
                return;
            }
            timeoutMs = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        pollfd p{wake_[0], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            continue;
        char what[64];
        const ssize_t n = ::read(wake_[0], what, sizeof what);
        for (ssize_t i = 0; i < n; ++i) {
            if (what[i] == 'e')
                return;
            cancelAt = std::min(cancelAt, Clock::now() + grace);
        }
    }
}

void setTerminalRestore(const TerminalModes *saved, const char *leave)
{
    g_restoreTerminal = 0;
    if (!saved)
        return;
    g_saved = *saved;
    g_leave = leave;
    g_restoreTerminal = 1;
}

bool terminalBothWays() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

bool colourTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

}  // namespace brivano_run::signals
