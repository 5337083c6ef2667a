// The one file that includes the kernel's terminal header: it defines a
// struct termios of its own and clashes with <termios.h>.
#include "termios2.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace serlink {
namespace {

tcflag_t SizeFlag(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

int DataBits(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

tcflag_t ParityFlags(Parity p)
{
    switch (p) {
    case Parity::Odd: return PARENB | PARODD;
    case Parity::Even: return PARENB;
    case Parity::Mark: return PARENB | CMSPAR | PARODD;
    case Parity::Space: return PARENB | CMSPAR;
    case Parity::None: break;
    }
    return 0;
}

Parity ParityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return Parity::None;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? Parity::Mark : Parity::Space;
    return (cflag & PARODD) ? Parity::Odd : Parity::Even;
}

constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

} // namespace

bool RateHonoured(std::uint32_t wanted, std::uint32_t actual)
{
    std::uint64_t diff = wanted > actual ? wanted - actual : actual - wanted;
    return diff * 50 <= wanted;   // within 2 %
}

bool ReadLineSettings(int fd, LineSettings &line)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    line.baud = t.c_ospeed;
    line.parity = ParityOf(t.c_cflag);
    line.dataBits = DataBits(t.c_cflag);
    // Linux has one "more stop bits" flag: 2, or 1.5 with five data bits.
    line.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    line.rtsCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    line.xonOutput = (t.c_iflag & IXON) != 0;
    line.xonInput = (t.c_iflag & IXOFF) != 0;
    return true;
}

bool WriteLineSettings(int fd, const LineSettings &line)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;

    // Raw bytes both ways, as cfmakeraw does.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // One byte satisfies a read, so a non-blocking read with nothing there
    // says EAGAIN instead of returning 0, which is kept for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    t.c_cflag &= ~static_cast<tcflag_t>(kLineBits | CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL | SizeFlag(line.dataBits) | ParityFlags(line.parity);
    if (line.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB;
    if (line.rtsCtsFlow)
        t.c_cflag |= CRTSCTS;
    if (line.xonOutput)
        t.c_iflag |= IXON;
    if (line.xonInput)
        t.c_iflag |= IXOFF;

    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = line.baud;
    t.c_ospeed = line.baud;

    if (ioctl(fd, TCSETS2, &t) != 0)
        return false;

    // Drivers drop what they cannot do without saying so: look.
    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) != 0)
        return false;
    if (!RateHonoured(line.baud, back.c_ospeed) ||
        (back.c_cflag & kLineBits) != (t.c_cflag & kLineBits)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace serlink
