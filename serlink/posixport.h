#pragma once
// The POSIX side of the device seam (port.h): a terminal opened for this
// process alone and transfers under Win32-style time-outs on it.

#include <cstdint>
#include <fcntl.h>

#include "port.h"

namespace serlink {

// Opens `path` for reading and writing, not as the controlling terminal, for
// this caller alone: the tty's exclusive mode keeps out other openers and an
// advisory lock keeps out those the exclusive mode does not stop (root).
// Returns the non-blocking descriptor, or -1 with errno (EBUSY when held).
// A relative `path` is taken from the folder `dirFd` (AT_FDCWD: the working
// folder).
int OpenExclusive(const char *path, int dirFd = AT_FDCWD);

// Leaves exclusive mode (so the next opener is not refused while some other
// descriptor keeps the tty alive) and closes; the lock goes with the close.
void CloseExclusive(int fd);

// Reads up to `count` bytes.  Ends when all have arrived, when the interval
// limit passes after a byte, or when multiplier * count + constant ms have
// passed since the start, or as soon as `cancelFd` (-1: none) is readable
// and no byte is waiting.  Returns the number read (a time-out or a cancel is
// no failure), or -1 with errno when the device fails or hangs up, even after
// some bytes arrived (they stay in buf).
int ReadTimed(int fd, unsigned char *buf, int count, const Timeouts &t, int cancelFd = -1);

// Writes up to `count` bytes within 10 * count + 100 ms.  Returns the number
// written (a time-out is no failure), or -1 with errno when the device fails,
// even after some bytes went out.
int WriteTimed(int fd, const unsigned char *buf, int count);

// Drops DTR and RTS.  Devices without modem lines (pseudo-terminals) are fine.
bool DropModemLines(int fd);

// Nanoseconds of the monotonic clock.
std::int64_t MonotonicNs();

} // namespace serlink
