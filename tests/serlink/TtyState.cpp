// The terminal's settings read and set from the test's side on Linux.
#include "PtyPort.h"

#include <asm/termbits.h>
#include <stdexcept>
#include <sys/ioctl.h>

// The build stops if a tty constant differs from the kernel header's, so flags can pass between
// TtyState and termios2 unconverted.
static_assert(tty::kICRNL == ICRNL && tty::kIXON == IXON && tty::kIXANY == IXANY && tty::kIXOFF == IXOFF);
static_assert(tty::kOPOST == OPOST);
static_assert(tty::kCSTOPB == CSTOPB && tty::kCREAD == CREAD && tty::kPARODD == PARODD && tty::kHUPCL == HUPCL &&
              tty::kCLOCAL == CLOCAL && tty::kCMSPAR == CMSPAR && tty::kCRTSCTS == CRTSCTS);
static_assert(tty::kISIG == ISIG && tty::kICANON == ICANON && tty::kECHO == ECHO);

TtyState Pty::Tty() const
{
    struct termios2 t {};
    if (ioctl(slave_, TCGETS2, &t) != 0)
        throw std::runtime_error("TCGETS2 failed");
    return TtyState{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed};
}

void Pty::SetTty(const TtyState &s) const
{
    struct termios2 t {};
    // Read first, so that the fields TtyState lacks, such as the control characters, keep their
    // values.
    if (ioctl(slave_, TCGETS2, &t) != 0)
        throw std::runtime_error("TCGETS2 failed");
    t.c_iflag = s.iflag;
    t.c_oflag = s.oflag;
    t.c_lflag = s.lflag;
    // BOTHER in both the output and input speed fields makes the kernel take the rates as plain
    // numbers from c_ospeed and c_ispeed; old speed codes must be cleared first.
    t.c_cflag = (s.cflag & ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = s.ospeed;
    t.c_ospeed = s.ospeed;
    if (ioctl(slave_, TCSETS2, &t) != 0)
        throw std::runtime_error("TCSETS2 failed");
}
