#pragma once
// Low-latency mode of a serial driver.  USB serial adapters hold received
// bytes until their latency timer runs out (16 ms on FTDI chips); in
// low-latency mode the driver drops that timer to 1 ms, which an exchange of
// short echoes and replies pays for on every read.

namespace serlink {

// The ioctl the driver's serial settings are read and written through;
// tests put a fake here.
using SerialIoctl = int (*)(int fd, unsigned long request, void *arg);
extern SerialIoctl g_serialIoctl;

// Asks the driver of `fd` for low-latency mode.  True when this call switched
// it on (LeaveLowLatency puts it back); false when it was on already, or the
// driver has no such mode or refuses it (a pseudo-terminal, a plain UART),
// which is no failure.  errno is left as it was.
bool EnterLowLatency(int fd);

// Switches low-latency mode off again after EnterLowLatency switched it on,
// leaving the driver's other flags as they are now.  A refusal is ignored;
// errno is left as it was.
void LeaveLowLatency(int fd);

} // namespace serlink
