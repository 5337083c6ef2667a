#include "signals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace brivano_run::signals {

namespace {

volatile sig_atomic_t g_count = 0;
volatile sig_atomic_t g_portOpen = 0;
volatile sig_atomic_t g_restoreTerminal = 0;
termios g_saved{};
const char *volatile g_leave = nullptr;
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

int TrackedInit(int port, const char *mode)
{
    const int r = RealSerialApi().scInit(port, mode);
    // A failed configuration can leave the device open until scDone.
    g_portOpen = 1;
    return r;
}

int TrackedDone()
{
    const int r = RealSerialApi().scDone();
    g_portOpen = 0;
    return r;
}

// Only async-signal-safe calls: the library's close is ioctl and close.
void Handler(int sig)
{
    g_count = g_count + 1;
    if (g_count < 2)
        return;
    if (g_portOpen)
        RealSerialApi().scDone();
    if (g_restoreTerminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        if (const char *leave = g_leave)
            (void)!::write(STDOUT_FILENO, leave, std::strlen(leave));
    }
    ::_exit(128 + sig);
}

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
    g_count = 0;
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a pause ends when a signal comes
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
}

Guard::~Guard()
{
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
}

int count() { return g_count; }

void setTerminalRestore(const termios *saved, const char *leave)
{
    g_restoreTerminal = 0;
    if (!saved)
        return;
    g_saved = *saved;
    g_leave = leave;
    g_restoreTerminal = 1;
}

}  // namespace brivano_run::signals
