// Signals during a run (on Windows: Ctrl+C and Ctrl+Break as SIGINT, closing
// the console as SIGHUP; there is no SIGUSR1, the s key of --watch skips):
//   SIGINT, SIGTERM   stop after the current step; a second one ends the
//                     process at once, closing the port and giving the
//                     terminal back first
//   SIGHUP, SIGPIPE   stop after the current step (the terminal or the
//                     reader of the output has gone)
//   SIGUSR1           skip to the macro's next item
// A stop must not wait on a serial read: with zero time-outs a silent module
// would keep it waiting for ever.  A read still waiting some time after a
// stop (or after the run's deadline) is cancelled.
#pragma once

#include "SerialApi.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <condition_variable>
#include <mutex>
#else
#include <termios.h>
#endif

namespace brivano_run::signals {

// The real serial entry points, with the port's open state noted so that the
// second signal knows whether there is a port to close.
const SerialApi &trackedSerialApi();

// The handlers for the life of the object; the old ones come back after it.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
};

// A stop signal has come since the Guard was made.
bool stopRequested();
// SIGUSR1 seen since the Guard was made.
int skips();

// What a stop signal and SIGUSR1 do, for the keys of --watch: safe from any
// thread, so that a key read while the run waits in a serial read acts as
// promptly as Ctrl+C (the read is cancelled after the grace).  A quit key
// does not count towards the second interrupt that ends at once.
void requestStop();
void requestSkip();

#ifdef _WIN32
// Wakes the watchdog at work, for the console event handler.
void wakeWatchdog(bool end);
#endif

// While a run holds the port: cancels its serial reads (scCancel) `grace`
// after a stop signal, or `grace` after `deadline`, so that a read the stop
// would wait for ends.  A step that finishes within `grace` is not cut.
class ReadWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    ReadWatchdog(Clock::time_point deadline, Clock::duration grace);
    ~ReadWatchdog();
    ReadWatchdog(const ReadWatchdog &) = delete;
    ReadWatchdog &operator=(const ReadWatchdog &) = delete;

private:
    void watch(Clock::time_point deadline, Clock::duration grace);
#ifdef _WIN32
    // Console events come on a thread of their own: a plain wake-up will do.
    friend void wakeWatchdog(bool end);
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false, end_ = false;
#else
    int wake_[2] = {-1, -1};   // a stop signal writes here; the destructor too
#endif
    std::thread thread_;
};

// While a full-screen view holds the terminal: the modes to put back and the
// text that leaves the screen, for a second signal to restore.  Clear with
// nullptrs.  `leave` must stay valid while it is set.
#ifdef _WIN32
using TerminalModes = unsigned long;   // the console's input mode
#else
using TerminalModes = termios;
#endif
void setTerminalRestore(const TerminalModes *saved, const char *leave);

// Whether standard input and output are both a terminal (a console).
bool terminalBothWays();

// Whether standard output is a terminal that shows colours (a Windows console
// once it has taken escape sequences).
bool colourTerminal();

}  // namespace brivano_run::signals
