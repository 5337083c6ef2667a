/*
 * Runs the simulator as a child process with its standard output on a pipe, and talks to its
 * terminal as a client program would. A test starts a SimProcess, calls waitReady for the paths it
 * prints, and opens a Client on one of them. Waits that may take several steps fix a deadline
 * first and give each poll only the time that is left, so a trickle of bytes cannot stretch them.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ecmsim::harness {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end.
int msLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SimProcess::SimProcess(const std::string& binary, const std::vector<std::string>& args, const Env& env)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe descriptors out of the child. The copy that adddup2 makes on
    // standard output does not carry the flag, so that one survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    out_ = UniqueFd(pipeFds[0]);
    // Closes when the constructor ends. If the parent kept a write end open, readLine would never
    // see the end of the output after the child exits.
    UniqueFd writeEnd(pipeFds[1]);

    std::vector<std::string> argStore = {binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers refer to the strings in argStore, so it must be complete before they are taken:
    // growing the vector could move the strings.
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        bool overridden = false;
        // The "=" is part of the comparison, so overriding PATH does not also drop a variable
        // named PATHS.
        for (const auto& [name, value] : env)
            overridden |= item.starts_with(name + "=");
        if (!overridden)
            envStore.push_back(item);
    }
    for (const auto& [name, value] : env)
        envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno. argv[0] is
    // used as a path, without a search through PATH.
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the simulator: ") + std::strerror(rc));
}

SimProcess::~SimProcess()
{
    // waitExit sets pid_ to -1 once the child is reaped, so its number, which the system may have
    // given to another process, is not signalled here. Waiting after the kill leaves no zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<std::string> SimProcess::readLine(int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text is searched before reading, since one read may bring several lines; the
        // others stay for later calls.
        if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (eof_)
            return std::nullopt;
        pollfd p{out_.get(), POLLIN, 0};
        if (::poll(&p, 1, msLeft(until)) <= 0)
            return std::nullopt;
        char buffer[512];
        const ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
        // End of output and a read error both end the stream. The loop then runs once more and
        // returns nothing; text without a final newline is not returned as a line.
        if (n <= 0)
            eof_ = true;
        else
            pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<SimProcess::Ready> SimProcess::waitReady(bool withPort)
{
    Ready ready;
    // The lines must come in the order PTY, PORT if asked for, READY; anything else fails. Each
    // readLine has its own timeout. Cutting 4 characters from "PTY /dev/pts/3" keeps the slash and
    // leaves "/dev/pts/3".
    const auto pty = readLine();
    if (!pty || !pty->starts_with("PTY /"))
        return std::nullopt;
    ready.pty = pty->substr(4);
    if (withPort) {
        const auto port = readLine();
        if (!port || !port->starts_with("PORT /"))
            return std::nullopt;
        ready.portEntry = port->substr(5);
    }
    if (readLine() != std::optional<std::string>("READY"))
        return std::nullopt;
    return ready;
}

void SimProcess::signal(int sig)
{
    ::kill(pid_, sig);
}

// Returns the exit code, or the negated signal number if a signal ended the child: -9 after
// SIGKILL. Nothing is returned if it still runs at the deadline, and the caller may then wait
// again.
std::optional<int> SimProcess::waitExit(int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG makes this a check rather than a wait. It comes before the deadline test, so
        // even a timeout of 0 looks once.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (Clock::now() >= until)
            return std::nullopt;
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

Client::Client(const std::string& path, Manners manners) : manners_(manners)
{
    // O_NOCTTY keeps the terminal from becoming the controlling one, and O_NONBLOCK leaves the
    // waiting to poll. A failed open leaves fd_ empty.
    fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_)
        return;
    ::ioctl(fd_.get(), TIOCEXCL);
    // A lock held by another open of the terminal makes this fail at once instead of waiting, and
    // the client then ends up without a descriptor.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        fd_.reset();
        return;
    }
    // Raw mode passes bytes unchanged, without echo, line editing or newline translation.
    termios t{};
    ::tcgetattr(fd_.get(), &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd_.get(), TCSANOW, &t);
    // These manners discard bytes that were queued in either direction before the port was set up.
    if (manners_ == Manners::SerialPort)
        ::tcflush(fd_.get(), TCIOFLUSH);
}

void Client::close()
{
    // Exclusive mode is lifted while the descriptor is still open, as the call needs it. Other
    // manners close without this step.
    if (fd_ && manners_ == Manners::SerialPort)
        ::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
}

bool Client::send(const Bytes& bytes)
{
    // A partial write counts as failure, and the remainder is not retried.
    return ::write(fd_.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Returns early with fewer than `count` bytes on a timeout, end of file or error, so callers must
// check the size.
Bytes Client::receive(std::size_t count, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes got;
    while (got.size() < count) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, msLeft(until)) <= 0)
            break;
        std::uint8_t buffer[512];
        // Never asks for more than is still missing, so further bytes stay in the terminal for the
        // next call.
        const ssize_t n = ::read(fd_.get(), buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}

Bytes Client::receiveAny(int timeoutMs)
{
    // Makes a single read of whatever is there, up to 4096 bytes. An empty result may mean a
    // timeout, a hangup or an error.
    Bytes got;
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return got;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n > 0)
        got.assign(buffer, buffer + n);
    return got;
}

// Gathers bytes until a read reports the end or time runs out; the result does not tell which.
// EAGAIN and EINTR are passing conditions, so the loop polls again after them.
Bytes Client::receiveUntilHangup(int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes got;
    for (;;) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, msLeft(until)) <= 0)
            break;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;  // EIO: the master is gone
    }
    return got;
}

}  // namespace ecmsim::harness
