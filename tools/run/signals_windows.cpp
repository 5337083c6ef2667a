// Console events during a run on Windows: Ctrl+C and Ctrl+Break stop after
// the current step, a second one ends the process at once; closing the
// console stops.  The system calls the handler on a thread of its own.
#include "signals.h"

#include "Platform.h"
#include "serlink.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace brivano_run::signals {

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<bool> g_stop{false};
std::atomic<int> g_skips{0};   // the s key of --watch
std::atomic<bool> g_portOpen{false};
std::atomic<bool> g_cancelled{false};
std::atomic<ReadWatchdog *> g_watchdog{nullptr};
std::atomic<bool> g_restoreTerminal{false};
TerminalModes g_saved = 0;
const char *volatile g_leave = nullptr;

int TrackedInit(int port, const char *mode)
{
    const int r = RealSerialApi().scInit(port, mode);
    g_portOpen = true;   // a failed configuration can leave the device open until scDone
    if (g_cancelled.load())
        ::scCancel();    // scInit forgets a pending cancel; a stop that waited long enough keeps it
    return r;
}

int TrackedDone()
{
    const int r = RealSerialApi().scDone();
    g_portOpen = false;
    return r;
}

[[noreturn]] void EndAtOnce()
{
    if (g_portOpen)
        RealSerialApi().scDone();
    if (g_restoreTerminal) {
        SetConsoleActiveScreenBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved);
        if (const char *leave = g_leave) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), leave, static_cast<DWORD>(std::strlen(leave)), &written,
                      nullptr);
        }
    }
    platform::RestoreConsole();
    ExitProcess(128 + 2);   // 130, as SIGINT ends a program on Linux
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt && g_interrupts.fetch_add(1) >= 1)
        EndAtOnce();
    g_stop = true;
    wakeWatchdog(false);
    if (!interrupt)
        Sleep(5000);   // the console closes: let the run stop and close its files first
    return TRUE;
}

}  // namespace

void wakeWatchdog(bool end)
{
    ReadWatchdog *w = end ? nullptr : g_watchdog.load();
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(w->mutex_);
    w->stop_ = true;
    w->wake_.notify_all();
}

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
    g_stop = false;
    g_skips = 0;
    g_cancelled = false;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

Guard::~Guard() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool stopRequested() { return g_stop; }

int skips() { return g_skips; }

void requestStop()
{
    g_stop = true;
    wakeWatchdog(false);
}

void requestSkip() { g_skips.fetch_add(1); }

ReadWatchdog::ReadWatchdog(Clock::time_point deadline, Clock::duration grace)
{
    stop_ = g_stop;   // a stop that came before the watch began
    thread_ = std::thread(&ReadWatchdog::watch, this, deadline, grace);
    g_watchdog = this;
}

ReadWatchdog::~ReadWatchdog()
{
    g_watchdog = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ReadWatchdog::watch(Clock::time_point deadline, Clock::duration grace)
{
    Clock::time_point cancelAt =
        deadline < Clock::time_point::max() - grace ? deadline + grace : Clock::time_point::max();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (end_)
            return;
        if (stop_) {
            stop_ = false;
            cancelAt = std::min(cancelAt, Clock::now() + grace);
        }
        if (Clock::now() >= cancelAt) {
            g_cancelled = true;
            ::scCancel();
            return;
        }
        if (cancelAt == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, cancelAt);
    }
}

void setTerminalRestore(const TerminalModes *saved, const char *leave)
{
    g_restoreTerminal = false;
    if (!saved)
        return;
    g_saved = *saved;
    g_leave = leave;
    g_restoreTerminal = true;
}

bool terminalBothWays()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool colourTerminal()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) &&
           ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
            SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

}  // namespace brivano_run::signals
