#pragma once
// The device's line settings through the kernel's termios2 interface, which
// takes any rate in bits per second.  Only termios2.cpp sees the kernel header.

#include <cstdint>

#include "linesettings.h"

namespace serlink {

// Reads the device's current settings.  False with errno set on failure.
bool ReadLineSettings(int fd, LineSettings &line);

// Puts the device in raw mode (binary bytes, receiver on, modem-control lines
// ignored, no hang-up on close) with the given settings, then reads them back.
// False with errno set when the device fails or does not take them (EINVAL).
bool WriteLineSettings(int fd, const LineSettings &line);

// True when a device that reports `actual` bits per second honours a request
// for `wanted`: drivers may round to their divisor, within the tolerance
// the kernel itself allows when it matches standard rates.
bool RateHonoured(std::uint32_t wanted, std::uint32_t actual);

} // namespace serlink
