// Starts brivano-ecmsim and talks to it the way the serial library does; for
// tests and benchmarks that need the module on a real pseudo-terminal.
#pragma once

#include "frame.h"
#include "unique_fd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ecmsim::harness {

// Bounds that only keep a broken run from hanging; none is a speed goal.
inline constexpr int GenerousMs = 10000;

class SimProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;
    // Throws std::runtime_error when the program cannot be started.
    SimProcess(const std::string& binary, const std::vector<std::string>& args, const Env& env = {});
    ~SimProcess();  // kills a simulator still running
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next line of standard output without its newline; nothing at the
    // end of the output or after timeoutMs.
    std::optional<std::string> readLine(int timeoutMs = GenerousMs);

    struct Ready {
        std::string pty;
        std::string portEntry;  // empty without --port
    };
    // Reads PTY, PORT (when `withPort`) and READY; nothing when the lines differ.
    std::optional<Ready> waitReady(bool withPort = false);
    void signal(int sig);
    // Exit status, or minus the signal that ended it; nothing when still
    // running after timeoutMs.
    std::optional<int> waitExit(int timeoutMs = GenerousMs);

private:
    pid_t pid_ = -1;
    UniqueFd out_;
    std::string pending_;
    bool eof_ = false;
};

// A client that opens the port as the program's serial library does: no
// controlling terminal, exclusive, locked, raw. With serial-port manners it
// also empties both queues on open and ends its exclusive mode on close, so
// the terminal behaves like a serial port reopened; a plain client does
// neither and leaves both to the simulator.
class Client {
public:
    enum class Manners { SerialPort, Plain };
    explicit Client(const std::string& path, Manners manners = Manners::SerialPort);
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool isOpen() const { return static_cast<bool>(fd_); }
    bool send(const Bytes& bytes);
    // Up to `count` bytes, waiting at most timeoutMs in all.
    Bytes receive(std::size_t count, int timeoutMs = GenerousMs);
    // What has come once the first byte is there; empty after timeoutMs.
    Bytes receiveAny(int timeoutMs);
    // Everything until the other side goes away.
    Bytes receiveUntilHangup(int timeoutMs = GenerousMs);
    int fd() const { return fd_.get(); }
    void close();

private:
    UniqueFd fd_;
    Manners manners_;
};

}  // namespace ecmsim::harness
