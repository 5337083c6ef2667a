/*
 * Tests whether a tty is kept to one opener, by its exclusive mode and by an advisory lock, and
 * plays a rival that holds one or the other. A port with the lock alone fails both KeptFromOthers
 * and OpenToOthers.
 */
#include "Exclusive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool HeldExclusive(int fd)
{
    int held = 0;
    return ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
}

// Whether another opener can take the advisory lock the library holds.
bool Lockable(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;   // refused by the exclusive mode (when not root)
    // flock locks belong to the open file, so this fresh open conflicts even with a lock held in
    // the same process; closing it drops the trial lock.
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return ok;
}

} // namespace

bool SecondOpenerRefused() { return true; }

bool KeptFromOthers(int, const Pty &pty) { return HeldExclusive(pty.slave()) && !Lockable(pty.slavePath()); }

bool OpenToOthers(int, const Pty &pty) { return !HeldExclusive(pty.slave()) && Lockable(pty.slavePath()); }

OtherHold::~OtherHold()
{
    if (handle_ < 0)
        return;
    // The mode sits on the terminal, not the descriptor: while another descriptor stays open,
    // close alone would leave it set.
    ioctl(static_cast<int>(handle_), TIOCNXCL);
    close(static_cast<int>(handle_));
}

std::vector<OtherOpener> OtherOpeners()
{
    return {
        {"advisory lock", [](int, const Pty &pty) {
             int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
             flock(fd, LOCK_EX | LOCK_NB);
             return OtherHold(fd);
         }},
        {"exclusive mode", [](int, const Pty &pty) {
             int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
             ioctl(fd, TIOCEXCL);
             return OtherHold(fd);
         }},
    };
}
