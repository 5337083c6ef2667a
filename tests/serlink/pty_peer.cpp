// serlink_pty_peer: the far end of the line for serial tests that run under
// Wine.  A Windows test cannot make or drive a pseudo-terminal, so this Linux
// program does it on the test's behalf: it starts the test as its child,
// serves requests over a loopback TCP connection whose port the child finds
// in SERLINK_PTY_PEER, and exits with the child's status.
//
//   serlink_pty_peer WINE PROGRAM [ARGS...]
//
// Requests and answers are lines; an answer starts with "OK" or "ERR <text>".
//   NEW                       -> OK <id> <slave path>   a terminal, its slave held open
//   MAP <port> <path>         -> OK                     $WINEPREFIX/dosdevices/com<port> -> path
//   SEND <id> <hex>           -> OK                     bytes written on the master
//   RECV <id> <ms>            -> OK <hex>               what the master reads within ms
//   CLOSE <id>                -> OK                     the master closed (a hang-up)
//   WAITING <id> slave|master -> OK <n>                 bytes waiting to be read there
//   GETTTY <id>               -> OK <iflag> <oflag> <cflag> <lflag> <ispeed> <ospeed>
//   SETTTY <id> <iflag> <oflag> <cflag> <lflag> <speed> -> OK
//   FLOW <id> off|on          -> OK                     output stopped or started
// Every map entry made is removed when the child ends.
#include <arpa/inet.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// <asm/termbits.h> (any rate) clashes with <termios.h> and so with openpty:
// the terminal is made by hand and tcflow is its ioctl.

namespace {

struct Terminal {
    int master = -1;
    int slave = -1;   // held open, so the master never reads EIO between clients
};

std::map<int, Terminal> g_terminals;
std::set<std::string> g_entries;
int g_nextId = 1;

std::string Hex(const unsigned char *bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::vector<unsigned char> Bytes(const std::string &hex)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The speed code of a standard rate, as tcsetattr sets it: what Wine reads
// back (it takes a rate given any other way for an invalid setting).
tcflag_t SpeedCode(unsigned speed)
{
    static const struct { unsigned rate; tcflag_t code; } codes[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    for (const auto &c : codes)
        if (c.rate == speed)
            return c.code;
    return BOTHER;
}

std::string Error(const char *what) { return std::string("ERR ") + what + ": " + std::strerror(errno); }

Terminal *Find(int id)
{
    auto it = g_terminals.find(id);
    return it == g_terminals.end() ? nullptr : &it->second;
}

std::string DosDevices()
{
    const char *prefix = std::getenv("WINEPREFIX");
    if (prefix && *prefix)
        return std::string(prefix) + "/dosdevices";
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.wine/dosdevices";
}

std::string Answer(const std::string &line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "NEW") {
        Terminal t;
        char name[128];
        t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0 ||
            ptsname_r(t.master, name, sizeof name) != 0)
            return Error("posix_openpt");
        t.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (t.slave < 0)
            return Error("open slave");
        int id = g_nextId++;
        g_terminals[id] = t;
        return "OK " + std::to_string(id) + " " + name;
    }
    if (verb == "MAP") {
        int port = 0;
        std::string target;
        in >> port >> target;
        std::string entry = DosDevices() + "/com" + std::to_string(port);
        unlink(entry.c_str());
        if (symlink(target.c_str(), entry.c_str()) != 0)
            return Error("symlink");
        g_entries.insert(entry);
        return "OK";
    }

    int id = 0;
    in >> id;
    Terminal *t = Find(id);
    if (!t)
        return "ERR no such terminal";
    if (verb == "SEND") {
        std::string hex;
        in >> hex;
        std::vector<unsigned char> bytes = Bytes(hex);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t r = write(t->master, bytes.data() + done, bytes.size() - done);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return Error("write");
            done += static_cast<std::size_t>(r);
        }
        return "OK";
    }
    if (verb == "RECV") {
        int wait = 0;
        in >> wait;
        std::string got;
        struct pollfd p {t->master, POLLIN, 0};
        while (t->master >= 0 && poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
            unsigned char buf[512];
            ssize_t r = read(t->master, buf, sizeof buf);
            if (r <= 0)
                break;
            got += Hex(buf, static_cast<std::size_t>(r));
            wait = 50;   // gather what follows at once
        }
        return "OK " + got;
    }
    if (verb == "CLOSE") {
        if (t->master >= 0)
            close(t->master);
        t->master = -1;
        return "OK";
    }
    if (verb == "WAITING") {
        std::string side;
        in >> side;
        int n = 0;
        if (ioctl(side == "master" ? t->master : t->slave, FIONREAD, &n) != 0)
            return Error("FIONREAD");
        return "OK " + std::to_string(n);
    }
    if (verb == "GETTTY") {
        struct termios2 s {};
        if (ioctl(t->slave, TCGETS2, &s) != 0)
            return Error("TCGETS2");
        std::ostringstream out;
        out << "OK " << s.c_iflag << ' ' << s.c_oflag << ' ' << s.c_cflag << ' ' << s.c_lflag << ' ' << s.c_ispeed
            << ' ' << s.c_ospeed;
        return out.str();
    }
    if (verb == "SETTTY") {
        struct termios2 s {};
        unsigned speed = 0;
        if (ioctl(t->slave, TCGETS2, &s) != 0)
            return Error("TCGETS2");
        in >> s.c_iflag >> s.c_oflag >> s.c_cflag >> s.c_lflag >> speed;
        // The input rate follows the output rate, as on a port no program set apart.
        s.c_cflag = (s.c_cflag & ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT))) | SpeedCode(speed);
        s.c_ispeed = speed;
        s.c_ospeed = speed;
        if (ioctl(t->slave, TCSETS2, &s) != 0)
            return Error("TCSETS2");
        return "OK";
    }
    if (verb == "FLOW") {
        std::string how;
        in >> how;
        if (ioctl(t->slave, TCXONC, how == "off" ? TCOOFF : TCOON) != 0)
            return Error("tcflow");
        return "OK";
    }
    return "ERR unknown request";
}

// Serves one connection until it closes or the child has ended.
void Serve(int conn, pid_t child, int &status, bool &ended)
{
    std::string pending;
    while (!ended) {
        struct pollfd p {conn, POLLIN, 0};
        int rc = poll(&p, 1, 100);
        if (rc == 0) {
            ended = waitpid(child, &status, WNOHANG) == child;
            continue;
        }
        char buf[4096];
        ssize_t r = read(conn, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        pending.append(buf, static_cast<std::size_t>(r));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string answer = Answer(pending.substr(0, nl)) + "\n";
            pending.erase(0, nl + 1);
            if (write(conn, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        std::perror("serlink_pty_peer: socket");
        return 1;
    }
    std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    setenv("SERLINK_PTY_PEER", where.c_str(), 1);

    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("serlink_pty_peer: exec");
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    while (!ended) {
        struct pollfd p {listener, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn >= 0) {
                Serve(conn, child, status, ended);
                close(conn);
            }
        }
        if (!ended)
            ended = waitpid(child, &status, WNOHANG) == child;
    }
    for (const std::string &entry : g_entries)
        unlink(entry.c_str());
    for (auto &[id, t] : g_terminals) {
        if (t.master >= 0)
            close(t.master);
        close(t.slave);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
