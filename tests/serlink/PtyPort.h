#pragma once
// A pseudo-terminal standing in for a serial port: the library opens the
// slave through a port map in a temporary config folder; the test plays the
// other end on the master.

#include <string>
#include <vector>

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

// Points XDG_CONFIG_HOME at a temporary folder whose port map the test fills;
// puts the variable back as it was afterwards.
class PortMap {
public:
    PortMap();
    ~PortMap();
    PortMap(const PortMap &) = delete;
    PortMap &operator=(const PortMap &) = delete;
    // Makes com<port> a symbolic link to target.
    void Map(int port, const std::string &target);
    std::string EntryPath(int port) const;
    const std::string &dir() const { return mapDir_; }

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

    int master() const { return master_; }
    // The test's own descriptor of the slave, kept open to look at the tty.
    int slave() const { return slave_; }
    const std::string &slavePath() const { return slavePath_; }

    void Send(const std::vector<unsigned char> &bytes) const;
    // What the library wrote, waiting up to timeoutMs for the first byte.
    std::vector<unsigned char> Receive(int timeoutMs) const;
    void CloseMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
