// The far end of the line under Wine: the Linux peer (pty_peer.cpp), which
// started this test and waits on the loopback address in SERLINK_PTY_PEER.
#include "PtyPort.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

// One connection for the process; tests feed the line from other threads too.
class Peer {
public:
    // The connection is made at the first request. Initialising a local static is guarded by the
    // language, so threads arriving together still share one Peer; if the constructor throws, the
    // next call tries again.
    static Peer &Get()
    {
        static Peer peer;
        return peer;
    }

    // Sends one request and returns the answer after its "OK " (or "OK").
    std::string Ask(const std::string &request)
    {
        // Held from the request until its answer is complete. Answers carry nothing that names
        // their request, so two threads taking turns on the socket could read each other's. A RECV
        // that waits therefore holds up a SEND from another thread.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string line = request + "\n";
        if (send(sock_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
            throw std::runtime_error("peer: cannot send " + request);
        std::string answer;
        char c;
        // Reading one byte at a time stops exactly at the newline. A connection closed before an
        // answer also ends the loop, and the empty text then fails the OK check.
        while (recv(sock_, &c, 1, 0) == 1 && c != '\n')
            answer += c;
        if (answer.rfind("OK", 0) != 0)
            throw std::runtime_error("peer: " + request + ": " + answer);
        // "OK 5" is four characters long and gives "5"; a bare "OK" gives an empty string.
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }

private:
    Peer()
    {
        const char *where = std::getenv("SERLINK_PTY_PEER");
        if (!where)
            throw std::runtime_error("SERLINK_PTY_PEER is not set: run the test through serlink_pty_peer");
        std::string text = where;
        // What follows the last colon is the port number. What precedes it goes to inet_pton,
        // which reads a numeric IPv4 address and looks up no names.
        const std::size_t colon = text.rfind(':');
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        sock_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<u_short>(std::stoi(text.substr(colon + 1))));
        inet_pton(AF_INET, text.substr(0, colon).c_str(), &addr.sin_addr);
        if (connect(sock_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("peer: cannot connect to " + text);
        // Requests are short lines answered at once.
        BOOL noDelay = TRUE;
        setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
    }

    SOCKET sock_ = INVALID_SOCKET;
    std::mutex mutex_;
};

std::string Hex(const std::vector<unsigned char> &bytes)
{
    std::string out;
    // Two digits and the terminating zero. The padding in %02x keeps every byte at two characters,
    // so 0x0A becomes "0a".
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

} // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The tick count is just a place to start. CreateDirectoryW fails on an existing name, so
    // making the folder is itself the test that the name is free: a taken one moves on to the next
    // number, and another error ends the search.
    for (unsigned i = GetTickCount();; ++i) {
        std::filesystem::path p = std::filesystem::path(base) / ("serlink-test-" + std::to_string(i));
        if (CreateDirectoryW(p.c_str(), nullptr)) {
            path_ = p.string();
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot make a temporary folder");
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The peer removes its map entries when the test ends.
PortMap::PortMap() = default;
PortMap::~PortMap() = default;

void PortMap::Map(int port, const std::string &target) { Peer::Get().Ask("MAP " + std::to_string(port) + " " + target); }

std::string PortMap::DevicePath(int port) const { return "\\\\.\\COM" + std::to_string(port); }

Pty::Pty()
{
    // The answer holds the id, which names this terminal in later requests, and then the slave
    // path.
    std::istringstream in(Peer::Get().Ask("NEW"));
    in >> id_ >> slavePath_;
}

Pty::~Pty() = default;

void Pty::Send(const std::vector<unsigned char> &bytes) const
{
    Peer::Get().Ask("SEND " + std::to_string(id_) + " " + Hex(bytes));
}

std::vector<unsigned char> Pty::Receive(int timeoutMs) const
{
    const std::string hex = Peer::Get().Ask("RECV " + std::to_string(id_) + " " + std::to_string(timeoutMs));
    std::vector<unsigned char> out;
    // Each pair of digits is one byte: "f456" gives 0xF4 and 0x56. An empty answer gives an empty
    // vector.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

void Pty::CloseMaster() { Peer::Get().Ask("CLOSE " + std::to_string(id_)); }

int Pty::WaitingAtSlave() const { return std::stoi(Peer::Get().Ask("WAITING " + std::to_string(id_) + " slave")); }

int Pty::WaitingAtMaster() const { return std::stoi(Peer::Get().Ask("WAITING " + std::to_string(id_) + " master")); }

TtyState Pty::Tty() const
{
    // The fields are read by position, so their order here has to match the order in which the
    // peer writes them.
    std::istringstream in(Peer::Get().Ask("GETTTY " + std::to_string(id_)));
    TtyState s;
    in >> s.iflag >> s.oflag >> s.cflag >> s.lflag >> s.ispeed >> s.ospeed;
    return s;
}

void Pty::SetTty(const TtyState &s) const
{
    std::ostringstream out;
    // The flags go out in the order Tty reads them, but followed by a single rate, ospeed; a
    // changed ispeed is not passed on.
    out << "SETTTY " << id_ << ' ' << s.iflag << ' ' << s.oflag << ' ' << s.cflag << ' ' << s.lflag << ' ' << s.ospeed;
    Peer::Get().Ask(out.str());
}

void Pty::StopOutput(bool stop) const { Peer::Get().Ask("FLOW " + std::to_string(id_) + (stop ? " off" : " on")); }
