#include "lowlatency.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace serlink {
namespace {

int RealIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }

// Sets or clears the low-latency flag, writing back every other setting as
// the driver just gave it.  True when the driver took it.
bool SetLowLatency(int fd, bool on, bool &wasOn)
{
    struct serial_struct s {};
    if (g_serialIoctl(fd, TIOCGSERIAL, &s) != 0)
        return false;
    wasOn = (s.flags & ASYNC_LOW_LATENCY) != 0;
    if (wasOn == on)
        return true;
    if (on)
        s.flags |= ASYNC_LOW_LATENCY;
    else
        s.flags &= ~ASYNC_LOW_LATENCY;
    return g_serialIoctl(fd, TIOCSSERIAL, &s) == 0;
}

} // namespace

SerialIoctl g_serialIoctl = RealIoctl;

bool EnterLowLatency(int fd)
{
    const int savedErrno = errno;
    bool wasOn = false;
    const bool switched = SetLowLatency(fd, true, wasOn) && !wasOn;
    errno = savedErrno;
    return switched;
}

void LeaveLowLatency(int fd)
{
    const int savedErrno = errno;
    bool wasOn = false;
    SetLowLatency(fd, false, wasOn);
    errno = savedErrno;
}

} // namespace serlink
