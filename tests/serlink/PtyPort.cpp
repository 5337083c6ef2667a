/*
 * Provides a serial line with both ends in the test process, and a private config folder that
 * leads port numbers to it. PortMap points XDG_CONFIG_HOME at a temporary folder for as long as it
 * lives, then restores it. Pty opens a terminal pair: its slave path goes into the map, and the
 * test feeds and reads the line at the master.
 */
#include "PtyPort.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "serlink-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

PortMap::PortMap()
{
    if (const char *old = std::getenv("XDG_CONFIG_HOME")) {
        hadOld_ = true;
        old_ = old;
    }
    mapDir_ = root_.path() + "/brivano/ports";
    std::filesystem::create_directories(mapDir_);
    setenv("XDG_CONFIG_HOME", root_.path().c_str(), 1);
}

PortMap::~PortMap()
{
    if (hadOld_)
        setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void PortMap::Map(int port, const std::string &target)
{
    std::filesystem::path entry = DevicePath(port);
    std::error_code ec;
    // create_symlink fails on a name already taken, so an earlier entry goes first and a port can
    // be mapped again.
    std::filesystem::remove(entry, ec);
    std::filesystem::create_symlink(target, entry);
}

std::string PortMap::DevicePath(int port) const { return mapDir_ + "/com" + std::to_string(port); }

Pty::Pty()
{
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
}

Pty::~Pty()
{
    CloseMaster();
    if (slave_ >= 0)
        close(slave_);
}

void Pty::Send(const std::vector<unsigned char> &bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t r = write(master_, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            throw std::runtime_error("write to pty master failed");
        // write may take part of the bytes: if 4 of 10 went, the next round sends 6 from offset 4.
        done += static_cast<std::size_t>(r);
    }
}

std::vector<unsigned char> Pty::Receive(int timeoutMs) const
{
    std::vector<unsigned char> out;
    struct pollfd p {master_, POLLIN, 0};
    int wait = timeoutMs;
    while (poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
        unsigned char buf[512];
        ssize_t r = read(master_, buf, sizeof buf);
        if (r <= 0)
            break;
        out.insert(out.end(), buf, buf + r);
        wait = 50;   // gather what follows at once
    }
    return out;
}

void Pty::CloseMaster()
{
    if (master_ >= 0)
        close(master_);
    // Marks the end as closed, so the destructor's own call does not close a descriptor number
    // reused since.
    master_ = -1;
}

namespace {

int Waiting(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

} // namespace

int Pty::WaitingAtSlave() const { return Waiting(slave_); }

int Pty::WaitingAtMaster() const { return Waiting(master_); }

void Pty::StopOutput(bool stop) const
{
    if (tcflow(slave_, stop ? TCOOFF : TCOON) != 0)
        throw std::runtime_error("tcflow failed");
}
