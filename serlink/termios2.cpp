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

} // namespace

TermFlags EncodeLine(const LineSettings &line, TermFlags f)
{
    // Raw bytes both ways, as cfmakeraw does, and no software flow control
    // unless asked for.
    f.iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
    f.oflag &= ~static_cast<tcflag_t>(OPOST);
    f.lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    f.cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    f.cflag |= CREAD | CLOCAL | SizeFlag(line.dataBits) | ParityFlags(line.parity);
    // Linux has one "more stop bits" flag: 2, or 1.5 with five data bits.
    if (line.stopBits != StopBits::One)
        f.cflag |= CSTOPB;
    if (line.rtsCtsFlow)
        f.cflag |= CRTSCTS;
    if (line.xonOutput)
        f.iflag |= IXON;
    if (line.xonInput)
        f.iflag |= IXOFF;
    return f;
}

LineSettings DecodeLine(const TermFlags &f, std::uint32_t baud)
{
    LineSettings line;
    line.baud = baud;
    line.parity = ParityOf(f.cflag);
    line.dataBits = DataBits(f.cflag);
    line.stopBits = (f.cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    line.rtsCtsFlow = (f.cflag & CRTSCTS) != 0;
    line.xonOutput = (f.iflag & IXON) != 0;
    line.xonInput = (f.iflag & IXOFF) != 0;
    return line;
}

bool RateHonoured(std::uint32_t wanted, std::uint32_t actual)
{
    std::uint64_t diff = wanted > actual ? wanted - actual : actual - wanted;
    return diff * 50 <= wanted;
}

bool ReadLineSettings(int fd, LineSettings &line)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    line = DecodeLine(TermFlags{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}, t.c_ospeed);
    return true;
}

bool WriteLineSettings(int fd, const LineSettings &line)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;

    TermFlags f = EncodeLine(line, TermFlags{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag});
    t.c_iflag = f.iflag;
    t.c_oflag = f.oflag;
    t.c_cflag = f.cflag;
    t.c_lflag = f.lflag;
    // One byte satisfies a read, so a non-blocking read with nothing there
    // says EAGAIN instead of returning 0, which is kept for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = line.baud;
    t.c_ospeed = line.baud;

    if (ioctl(fd, TCSETS2, &t) != 0)
        return false;

    // A driver that cannot do the rate answers with another one: look.
    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) != 0)
        return false;
    if (!RateHonoured(line.baud, back.c_ospeed)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace serlink
