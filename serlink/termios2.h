#pragma once
// The device's line settings through the kernel's termios2 interface, which
// takes any rate in bits per second.  Only termios2.cpp sees the kernel header.

#include <cstdint>

#include "linesettings.h"

namespace serlink {

// The four flag words of a terminal's settings (values as in <termios.h>).
struct TermFlags {
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
};

// `flags` in raw mode (binary bytes, receiver on, modem-control lines
// ignored, no hang-up on close) carrying `line`; the rate is set apart.
TermFlags EncodeLine(const LineSettings &line, TermFlags flags);

// The line settings `flags` describe, at `baud` bits per second.
LineSettings DecodeLine(const TermFlags &flags, std::uint32_t baud);

// Reads the device's current settings.  False with errno set on failure.
bool ReadLineSettings(int fd, LineSettings &line);

// Applies EncodeLine's result and the rate, then reads the rate back.
// False with errno set when the device fails or refuses the rate (EINVAL).
// Data bits and parity are not read back: a pseudo-terminal always keeps
// eight bits and no parity, whatever it is told.
bool WriteLineSettings(int fd, const LineSettings &line);

// True when a device that reports `actual` bits per second honours a request
// for `wanted`: drivers may round to their divisor, within the 2 % the
// kernel itself allows when it matches standard rates.
bool RateHonoured(std::uint32_t wanted, std::uint32_t actual);

} // namespace serlink
