// brivano-run against the simulated module pacing the wire at 8192 baud:
//   eprom             a 32 KB EPROM read to an image (512 mode-2 blocks):
//                     elapsed time of the whole program against the wire's time,
//                     and the same macro run by the core in this process, so
//                     that what the machine's scheduling costs shows apart
//   watch [seconds]   --watch on a pseudo-terminal over chatter for 60 s (or
//                     the seconds given): the CPU the program used
#include "AldlRun.h"
#include "IniFile.h"
#include "harness.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// From <pty.h>, which the simulator's own pty.h hides on this include path.
extern "C" int forkpty(int *master, char *name, const termios *modes, const winsize *size);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A temporary folder that lives as long as the object. Declare it before whatever uses its files,
// so that it is destroyed after them.
struct Folder {
    fs::path Path;
    Folder()
    {
        // mkdtemp overwrites the X's in place, so it needs a writable string, and the path is
        // taken from that string afterwards.
        std::string pattern = (fs::temp_directory_path() / "brivano-bench-run-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::exit(1);
        Path = pattern;
    }
    ~Folder() { fs::remove_all(Path); }
    std::string operator/(const char *name) const { return (Path / name).string(); }
};

struct Child {
    std::string summary;   // the program's summary line, read from its terminal
    // The raw status from wait4, to be decoded with WIFEXITED and WEXITSTATUS. The initial -1 is
    // replaced once the child has been waited for.
    int status = -1;
    double cpuSeconds = 0;   // user + system
    double elapsed = 0;
};

double Seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs brivano-run to its end.  With a terminal, the program's screen is read
// and thrown away, and "q" is typed after `quitAfter` seconds.
Child Run(const std::vector<std::string> &args, bool terminal, double quitAfter = 0)
{
    // The array borrows the strings in `args` and must end with a null pointer for execv. It is
    // built before the fork, so the child has nothing left to prepare but its output.
    std::vector<char *> argv{const_cast<char *>(RUN_BINARY)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // The clock starts before the fork, so loading and starting the program count as elapsed time.
    const auto start = Clock::now();
    int master = -1;
    pid_t pid;
    if (terminal) {
        // 30 rows by 100 columns, the size the watch report states.
        winsize ws{30, 100, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
    } else {
        pid = fork();
    }
    if (pid == 0) {
        if (terminal)
            setenv("TERM", "xterm-256color", 1);
        else
            freopen("/dev/null", "w", stdout);
        // execv returns only on failure. _exit then leaves without running the exit handlers or
        // flushing the stdio buffers copied from the parent, which would print the parent's text
        // twice.
        execv(RUN_BINARY, argv.data());
        _exit(127);
    }
    bool quitSent = false;
    std::string tail;
    if (terminal) {
        char buf[4096];
        for (;;) {
            // The 100 ms limit lets the loop reach the quit test even while the screen is silent.
            // Reading throughout matters too: a full terminal buffer would block the program being
            // measured.
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 100);
            // Input is handled before a hang-up, so the last output, with the summary in it, is
            // read before the loop ends.
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                tail.append(buf, static_cast<std::size_t>(n));
                // The summary comes at the end of the output, so the last 8 KB are enough and
                // memory stays bounded in a long watch.
                if (tail.size() > 8192)
                    tail.erase(0, tail.size() - 8192);
            } else if (p.revents & (POLLHUP | POLLERR)) {
                break;
            }
            if (!quitSent && std::chrono::duration<double>(Clock::now() - start).count() >= quitAfter) {
                (void)!::write(master, "q", 1);
                quitSent = true;
            }
        }
    }
    Child c;
    // The search from the back finds the last such line. It is cut at the carriage return that the
    // terminal puts before a newline; without one, the rest of the text is taken.
    if (const auto at = tail.rfind("brivano-run: "); at != std::string::npos)
        c.summary = tail.substr(at, tail.find('\r', at) - at);
    rusage ru{};
    // wait4 reports the resources of this one child, so the simulator's CPU time does not get into
    // the figure.
    wait4(pid, &c.status, 0, &ru);
    c.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    c.cpuSeconds = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    // The master is closed after the wait, since closing it earlier would hang up the terminal
    // under a program still finishing.
    if (master >= 0)
        ::close(master);
    return c;
}

std::unique_ptr<ecmsim::harness::SimProcess> StartSim(const Folder &dir, std::vector<std::string> args)
{
    // Set in this process, the variable is inherited by the program that Run starts and also
    // serves CoreAlone, so all of them share the simulator's configuration folder.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    args.insert(args.end(), {"--port", "1", "--dump-image", dir / "memory.bin"});
    auto sim = std::make_unique<ecmsim::harness::SimProcess>(
        ECMSIM_BINARY, args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", dir / "config"}});
    if (!sim->waitReady(true)) {
        std::fprintf(stderr, "the simulator did not start\n");
        std::exit(1);
    }
    return sim;
}

void Files(const Folder &dir)
{
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before anyone reads them. Brivano-run and CoreAlone read the same pair, which keeps
    // their times comparable.
    std::ofstream(dir / "vs.ald") << "[ALDL]\nWait=0\nPktSize=7\n[WORDS]\nGetBus=$00\nBlockMode=$02\n"
                                     "BlockLength=$40\n[MACROS]\nRead_32K=GetBus,(BlockMode,$8000+BlockLength):512\n";
    std::ofstream(dir / "Dashmere.ini") << "[PORT]\nport=1\nbaud=8192\nt1=200\nt2=20\nt3=500\n";
}

// The same read through the core runner in this process, with no view.
double CoreAlone(const Folder &dir)
{
    // The least a host can be: values come from the loaded files, messages go to stderr, and
    // questions are answered no because nobody is there to reply.
    struct Host : IAldlHost {
        TSetupValues v;
        std::string MsgIdText() override { return v.MsgId; }
        std::string BaseLenText() override { return v.BaseLen; }
        AldlPortSettings PortSettings() override { return v.PortSettings(); }
        void ShowMessage(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
        bool AskYesNo(const std::string &, const std::string &) override { return false; }
    } host;
    // A view that discards everything, so the time measured has no display cost in it.
    struct Quiet : IRunView {
        void Line(LineKind, std::string_view) override {}
        void Errors(int) override {}
        void Poll() override {}
        void Pause(int) override {}
        void Clear() override {}
    } view;
    host.v.Load(TIniFile(dir / "vs.ald"), TIniFile(dir / "Dashmere.ini"));
    TAldl link(&host, &RealSerialApi());
    // The macros must be compiled before RunMacro, which is given no macro text of its own.
    link.Macro->Compile(host.v.Macros, host.v.Words);
    TRunControl control;
    RunStats stats;
    const auto start = Clock::now();
    RunMacro(link, view, control, ReadRunValues(host.v), 0, [] { return true; }, stats);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // 513 exchanges are one GetBus and 512 blocks. A run with errors or another count returns -1,
    // so an incomplete read cannot pass for a fast one.
    return stats.Errors == 0 && stats.Exchanges == 513 ? elapsed : -1;
}

int Eprom()
{
    Folder dir;
    Files(dir);
    auto sim = StartSim(dir, {"--baud", "8192"});
    const Child c = Run({"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--macro", "Read_32K",
                         "--image", dir / "eprom.bin", "--quiet"},
                        false);
    // The wire: the request (its echo runs beside it), the module's turnaround, the reply.
    const int blocks = 512;
    const double byteTime = 10.0 / 8192.0;
    const double turnaround = 0.002;
    // This comes to about 47.29 s, so the target of 0.99 leaves the whole program up to about
    // 47.76 s.
    const double wire = (4 + 4) * byteTime + turnaround + blocks * ((6 + 68) * byteTime + turnaround);

    std::ifstream image(dir / "eprom.bin", std::ios::binary), memory(dir / "memory.bin", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(image)), {});
    std::string all((std::istreambuf_iterator<char>(memory)), {});
    // The size test makes sure the upper half exists before it is cut out. A missing or short
    // image file reads as fewer bytes and compares unequal.
    const bool same = all.size() == 65536 && got == all.substr(0x8000);

    std::printf("EPROM read through brivano-run: 512 blocks of 64 bytes (32768 bytes) at 8192 baud\n");
    std::printf("  exit status     %d\n", WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1);
    std::printf("  image matches   %s\n", same ? "yes" : "NO");
    std::printf("  elapsed         %.3f s (the whole program, start to exit)\n", c.elapsed);
    std::printf("  wire time       %.3f s (bytes x 10 bits / 8192 + 2 ms turnaround per exchange)\n", wire);
    std::printf("  wire / elapsed  %.4f (target >= 0.99)\n", wire / c.elapsed);
    std::printf("  CPU used        %.3f s (%.2f%% of one core)\n", c.cpuSeconds, 100 * c.cpuSeconds / c.elapsed);
    // This runs after brivano-run has exited, so the two reads use the same simulator and port one
    // after the other.
    const double core = CoreAlone(dir);
    std::printf("The same read by the core runner in this process (no program start, no view):\n");
    std::printf("  elapsed         %.3f s\n", core);
    std::printf("  wire / elapsed  %.4f\n", wire / core);
    // A value near 1 means that starting the program and its own work around the core add little
    // to the read.
    std::printf("  brivano-run / core alone  %.4f\n", core / c.elapsed);
    return same ? 0 : 1;
}

int Watch(double seconds)
{
    Folder dir;
    Files(dir);
    // Chatter as dense as the line allows: a packet whenever it has been idle 1 ms.
    auto sim = StartSim(dir, {"--baud", "8192", "--chatter", "1"});
    // "q" goes to the program after the given time, so the elapsed time also includes its start
    // and its shutdown.
    const Child c = Run({"--profile", dir / "vs.ald", "--settings", dir / "Dashmere.ini", "--chatter", "--watch"}, true,
                        seconds);
    std::printf("brivano-run --watch over chatter at 8192 baud for %.1f s (7-byte packets, a 100x30 terminal)\n",
                c.elapsed);
    std::printf("  exit status     %d\n", WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1);
    std::printf("  its summary     %s\n", c.summary.c_str());
    std::printf("  CPU used        %.3f s = %.2f%% of one core (target < 5%%)\n", c.cpuSeconds,
                100 * c.cpuSeconds / c.elapsed);
    // A watch is a measurement: the CPU target is printed for the reader and does not affect the
    // status.
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "eprom")
        return Eprom();
    if (what == "watch")
        return Watch(argc > 2 ? std::atof(argv[2]) : 60.0);
    std::fprintf(stderr, "usage: bench_run eprom | watch [seconds]\n");
    return 2;
}
