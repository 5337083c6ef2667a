#include "TtyState.h"

#include <asm/termbits.h>
#include <stdexcept>
#include <sys/ioctl.h>

TtyState GetTty(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        throw std::runtime_error("TCGETS2 failed");
    return TtyState{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed};
}

void SetTty(int fd, const TtyState &s)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        throw std::runtime_error("TCGETS2 failed");
    t.c_iflag = s.iflag;
    t.c_oflag = s.oflag;
    t.c_lflag = s.lflag;
    t.c_cflag = (s.cflag & ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = s.ospeed;
    t.c_ospeed = s.ospeed;
    if (ioctl(fd, TCSETS2, &t) != 0)
        throw std::runtime_error("TCSETS2 failed");
}
