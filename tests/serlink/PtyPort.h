#pragma once
// A pseudo-terminal standing in for a serial port: the library opens the
// slave through a port map; the test plays the other end on the master.
// On Linux the map is a temporary config folder and the test holds the
// terminal itself; under Wine the map is the prefix's dosdevices folder and a
// Linux peer (pty_peer.cpp) holds the terminal for the test.

#include <string>
#include <vector>

#include "TtyState.h"

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Points port numbers at terminals for the life of the object.
class PortMap {
public:
    PortMap();
    ~PortMap();
    PortMap(const PortMap &) = delete;
    PortMap &operator=(const PortMap &) = delete;
    // Makes port `port` lead to target (a path on the Linux side).
    void Map(int port, const std::string &target);
    // The device path the library reports for `port` (scPortPath).
    std::string DevicePath(int port) const;
#ifndef _WIN32
    const std::string &dir() const { return mapDir_; }
    std::string EntryPath(int port) const { return DevicePath(port); }
#endif

private:
    TempDir root_;
    std::string mapDir_;
    bool hadOld_ = false;
    std::string old_;
};

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const std::string &slavePath() const { return slavePath_; }

    void Send(const std::vector<unsigned char> &bytes) const;
    // What the library wrote, waiting up to timeoutMs for the first byte.
    std::vector<unsigned char> Receive(int timeoutMs) const;
    void CloseMaster();
    // Bytes waiting to be read on the slave side (the library's) or the master side.
    int WaitingAtSlave() const;
    int WaitingAtMaster() const;
    // The terminal's settings as the kernel holds them, and setting them.
    TtyState Tty() const;
    void SetTty(const TtyState &state) const;
    // Stops or restarts the terminal's output, as a received XOFF or XON does.
    void StopOutput(bool stop) const;

#ifndef _WIN32
    int master() const { return master_; }
    // The test's own descriptor of the slave, kept open to look at the tty.
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
#else
private:
    int id_ = 0;
#endif
    std::string slavePath_;
};
