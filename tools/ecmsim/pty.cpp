/*
 * Opens a pseudo-terminal pair, sets both sides raw, and keeps count of the clients on the slave
 * side. The constructor's order matters: unlock, open the keeper, set the modes, then start the
 * watch. Afterwards the owner waits on watch(), calls readEvents() to update the count, and can
 * use resetForNextClient() once the last client has left.
 */
#include "pty.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ecmsim {

namespace {

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// No echo, no line editing, no translation: every byte passes unchanged.
void makeRaw(int fd, const char* side)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        throw systemError(std::string("cannot read the terminal settings of the ") + side);
    ::cfmakeraw(&t);
    // CLOCAL ignores modem control lines and CREAD enables receiving. VMIN 1 with VTIME 0 lets a
    // blocking read return as soon as one byte is there, with no timeout.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        throw systemError(std::string("cannot make the ") + side + " raw");
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_)
        throw systemError("cannot open a pseudo-terminal");
    // The slave cannot be opened until it is unlocked, so this precedes the keeper's open.
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throw systemError("cannot unlock the pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0)
        throw systemError("cannot name the pseudo-terminal");
    slavePath_ = name;

    keeper_ = UniqueFd(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!keeper_)
        throw systemError("cannot open " + slavePath_);
    makeRaw(keeper_.get(), "terminal");
    makeRaw(master_.get(), "master side");
    const int flags = ::fcntl(master_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throw systemError("cannot make the master side non-blocking");

    // Our own keeper opened before the watch, so it is not counted.
    watch_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch_)
        throw systemError("cannot watch " + slavePath_);
    if (::inotify_add_watch(watch_.get(), slavePath_.c_str(), IN_OPEN | IN_CLOSE) < 0)
        throw systemError("cannot watch " + slavePath_);
}

// Drains the watch and folds all pending events into one Change. Open, close, open from a count of
// 0 gives opened 2, closed 1, one client and lastLeft true, so a departure shows even if someone
// new is already there.
PseudoTerminal::Change PseudoTerminal::readEvents()
{
    Change change;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;  // EAGAIN: all read
        // Events vary in size: each header is followed by `len` bytes of name, so the step is
        // computed per event.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) {
                ++change.opened;
                ++clients_;
            }
            if (event->mask & IN_CLOSE) {
                ++change.closed;
                // The guard keeps closes that arrive after a lost count from driving it below 0.
                if (clients_ > 0 && --clients_ == 0)
                    change.lastLeft = true;
            }
            if (event->mask & IN_Q_OVERFLOW)
                clients_ = 0;  // lost count: a new open will count again
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return change;
}

// Works through the keeper because the slave's unread input, which is what the master wrote, is
// flushed from the slave side.
void PseudoTerminal::resetForNextClient()
{
    ::tcflush(keeper_.get(), TCIFLUSH);
    ::ioctl(keeper_.get(), TIOCNXCL);
}

int PseudoTerminal::unreadBySlave() const
{
    int count = 0;
    // A failed query reads as nothing waiting.
    if (::ioctl(keeper_.get(), FIONREAD, &count) != 0)
        return 0;
    return count;
}

}  // namespace ecmsim
