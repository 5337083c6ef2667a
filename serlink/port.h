#pragma once
// The library's one platform seam: the device.  posixport.cpp serves POSIX
// systems through termios, winport.cpp Windows through its communications
// functions.  serlink.cpp, the same on both, keeps the order of the steps and
// the failure record.  Each step reports a failure through the system's own
// error of the calling thread (errno, GetLastError) and leaves it set.

#include <cstddef>
#include <string>

namespace serlink {

struct Timeouts {
    int interval = 0;     // ms allowed between two bytes once one has arrived; 0: no limit
    int multiplier = 0;   // ms per wanted byte of the total limit
    int constant = 0;     // ms added to the total limit; both 0: no total limit
};

// Failures the library finds itself, as system errors of the platform.
enum class Cause { InvalidArgument, BadBuffer, NoSuchPort };

// The calling thread's last system error.
int LastSystemError();
// The platform's error number for `cause`.
int SystemErrorOf(Cause cause);
// The system's text for `error` in buf (capacity cap, at least 1), cut to
// fit; "" when the system has none.  The thread's last error stays as it was.
void SystemErrorText(int error, char *buf, std::size_t cap);

namespace port {

bool IsOpen();
// Opens port `number` for reading and writing, for this process alone, with
// empty queues.  False when it cannot; nothing is open then.
bool Open(int number);
// Closes the open port.
void Close();
// Receive and transmit queues of the given sizes in bytes.
bool SetQueues(int receive, int transmit);
// Reads the device's line settings; the next two steps work on this copy.
bool ReadSettings();
// Puts the mode text into effect on the copy.  False when the text cannot be
// read; the copy is then as it was.
bool ApplyMode(const char *mode);
// Writes the copy to the device with flow control off and DTR and RTS dropped.
bool WriteSettings();
// Reads the device's time-outs (or, where they live in the library, whether
// the device still stands).
bool ReadTimeouts();
// Sets the read time-outs (values >= 0) and the write time-out 10 * n + 100 ms.
bool WriteTimeouts(const Timeouts &t);
// Transfers up to count (> 0) bytes under the time-outs: the number moved,
// or -1 when the device fails, even after some bytes moved.
int Read(unsigned char *buf, int count);
int Write(const unsigned char *buf, int count);
// Discards the received bytes waiting to be read.
bool PurgeReceived();
// The device port `number` names; empty when it names none.
std::string DevicePath(int number);

// A new port starts with no cancel pending.  The thread's last error stays.
void ResetCancel();
// Ends a Read in progress and makes later ones end as soon as no byte is
// waiting, until ResetCancel.  Safe from a signal handler or another thread;
// keeps the thread's last error.  0, or -1 when reads cannot be cancelled.
int Cancel();

} // namespace port
} // namespace serlink
