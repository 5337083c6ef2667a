// Live runs against the simulated module, in the real window:
//   eprom [blocks]     read blocks of 64 bytes with one mode-2 macro at 8192 baud,
//                      logged to .alb; elapsed time against the wire's own time
//   chatter [seconds]  one-byte chatter packets at 115200 baud from a module that
//                      streams without pause, logged to .alb; bytes sent, logged, lost
//   adapter [blocks]   the eprom read through a simulated USB adapter that holds
//                      bytes for its latency timer: 16 ms (its default) and 1 ms
//                      (low-latency mode), each against the wire's own time
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or under xvfb-run.
#include "../ProcStatus.h"
#include "Gui.h"
#include "TrafficPane.h"
#include "dlgSetup.h"
#include "harness.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One run's whole surroundings: a private folder, a simulator process and the shown window. It
// also changes the working folder and the environment of this process, so two of them must not be
// alive together.
struct Setup {
    fs::path Dir;
    std::unique_ptr<ecmsim::harness::SimProcess> Sim;
    std::unique_ptr<TFSetup> W;

    explicit Setup(std::vector<std::string> simArgs)
    {
        // The process id keeps benches running side by side apart. Within one process each Setup
        // gets the same path, which is why the folder is emptied first and the destructor deletes
        // it again.
        Dir = fs::temp_directory_path() / ("brivano-livebench-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "config");
        fs::current_path(Dir);
        ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
        // The simulator writes its memory to image.bin, which Eprom later compares with the log.
        simArgs.insert(simArgs.end(), {"--port", "1", "--dump-image", (Dir / "image.bin").string()});
        // The simulator gets the same configuration folder as this process, so that both sides
        // mean the same thing by port 1.
        Sim = std::make_unique<ecmsim::harness::SimProcess>(
            ECMSIM_BINARY, simArgs, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", (Dir / "config").string()}});
        // The window is built after this wait, so no run can start before the module is there to
        // answer.
        if (!Sim->waitReady(true)) {
            std::fprintf(stderr, "the simulator did not start\n");
            std::exit(1);
        }
        W = std::make_unique<TFSetup>();
        W->ProfileName = ".\\vs.ald";
        W->show();
        W->txtT1->setText("200");
        W->txtT2->setText("20");
        W->txtT3->setText("500");
    }
    ~Setup()
    {
        // The order matters: the window goes while the simulator still runs, then the simulator,
        // and the working folder moves away before the folder it pointed to is deleted.
        W.reset();
        Sim.reset();
        fs::current_path("/");
        fs::remove_all(Dir);
    }
};

// Returns the exit status; `ratio` gets wire time / elapsed time.
int Eprom(int blocks, double adapterLatencyMs, double &ratio)
{
    std::vector<std::string> simArgs{"--baud", "8192"};
    // A latency of 0 means no adapter at all: the option is left out, not passed as zero.
    if (adapterLatencyMs > 0)
        simArgs.insert(simArgs.end(), {"--adapter-latency", std::to_string(adapterLatencyMs)});
    Setup s(simArgs);
    TFSetup &w = *s.W;
    // The macro asks for GetBus once, then repeats the block request with the address moving on by
    // $40 each time. With 512 blocks it covers $8000 to $FFFF, 32768 bytes.
    Gui::SetMemoLines(w.memWords, {"GetBus=$00", "BlockMode=$02", "BlockLength=$40"});
    Gui::SetMemoLines(w.memMacros, {"ReadEprom=GetBus,(BlockMode,$8000+BlockLength):" + std::to_string(blocks)});
    w.AdvertiseMacros();
    w.rbMacro->click();
    // The macro text holds a single macro, so index 0 selects it, once AdvertiseMacros has taken
    // the text in.
    w.cbLiveMacro->setCurrentIndex(0);
    w.txtWait->setText("0");
    if (!w.AldlLink->OpenLog((s.Dir / "eprom.alb").string()))
        return 1;

    // The click returns when the run ends, so these two clock readings enclose the whole read.
    const auto start = Clock::now();
    w.btnLiveTest->click();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    w.AldlLink->CloseLog();

    // The wire: the request (its echo runs beside it), the module's turnaround, the reply.
    const double byteTime = 10.0 / 8192.0;
    const double turnaround = 0.002;
    // A byte takes about 1.22 ms. The GetBus exchange of 4 + 4 bytes comes to 11.8 ms, each block
    // of 6 + 68 bytes to 92.3 ms, so 512 blocks need about 47.29 s.
    const double wire = (4 + 4) * byteTime + turnaround + blocks * ((6 + 68) * byteTime + turnaround);

    const auto log = ReadBytes(s.Dir / "eprom.alb");
    const auto image = ReadBytes(s.Dir / "image.bin");
    // The log holds the 4-byte GetBus reply and then 68 bytes per block, 34820 bytes for 512
    // blocks. The size is tested first because the loop below indexes by these fixed positions.
    bool same = log.size() == 4 + static_cast<std::size_t>(blocks) * 68;
    // Each reply has 3 bytes before its 64 data bytes and one after them. Block 1, for instance,
    // has its data at log offsets 75 to 138, to be matched with the image from 0x8040.
    for (int b = 0; same && b < blocks; ++b)
        same = std::equal(log.begin() + 4 + b * 68 + 3, log.begin() + 4 + b * 68 + 67, image.begin() + 0x8000 + b * 64);

    std::printf("EPROM read: %d blocks of 64 bytes (%d bytes) at 8192 baud", blocks, blocks * 64);
    if (adapterLatencyMs > 0)
        std::printf(", through an adapter with a %g ms latency timer", adapterLatencyMs);
    std::printf("\n");
    ratio = wire / elapsed;
    std::printf("  errors          %d\n", w.ErrorCount);
    std::printf("  image matches   %s\n", same ? "yes" : "NO");
    std::printf("  elapsed         %.3f s\n", elapsed);
    std::printf("  wire time       %.3f s (bytes x 10 bits / 8192 + 2 ms turnaround per exchange)\n", wire);
    std::printf("  wire / elapsed  %.4f\n", wire / elapsed);
    // Timing does not affect the status: a slow read that matches without errors still returns 0.
    return same && w.ErrorCount == 0 ? 0 : 1;
}

int Chatter(int seconds)
{
    Setup s({"--flood", "--baud", "115200"});
    TFSetup &w = *s.W;
    w.rbChatter->click();
    w.txtPktSize->setText("1");
    if (!w.AldlLink->OpenLog((s.Dir / "chatter.alb").string()))
        return 1;

    const long rssStart = StatusKb("VmRSS");
    // The stop has to be armed before the start button is clicked, because that click does not
    // return until the run is over. The timer fires from the events handled during the run.
    QTimer::singleShot(seconds * 1000, &w, [&w] { w.btnLiveStop->click(); });
    const auto start = Clock::now();
    w.btnLiveTest->click();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    w.AldlLink->CloseLog();
    const long rssEnd = StatusKb("VmRSS");

    // The signal makes the simulator finish and report its total on a "SENT " line. If no such
    // line arrives, sent stays -1.
    s.Sim->signal(SIGTERM);
    long long sent = -1;
    while (auto line = s.Sim->readLine(5000))
        if (line->rfind("SENT ", 0) == 0)
            sent = std::atoll(line->c_str() + 5);

    // The module counts 0, 1, ..., 255, 0, ...: a gap in the log is a lost byte.
    const auto log = ReadBytes(s.Dir / "chatter.alb");
    long long gaps = 0;
    // The difference is taken modulo 256, so 255 followed by 0 gives 0, while 7 followed by 10
    // gives 2 lost bytes. The first byte has no predecessor, so anything missing before it is not
    // counted here.
    for (std::size_t i = 1; i < log.size(); ++i)
        gaps += static_cast<uint8_t>(log[i] - log[i - 1] - 1);

    std::printf("Chatter: one-byte packets at 115200 baud for %.1f s, window shown, logged to .alb\n", elapsed);
    std::printf("  bytes sent by the module   %lld\n", sent);
    std::printf("  bytes logged               %zu (%.0f per second)\n", log.size(), log.size() / elapsed);
    std::printf("  lost (gaps in the count)   %lld\n", gaps);
    // What was sent splits into logged, lost and unread bytes, so the last is found by
    // subtraction. It prints -1 when the simulator gave no total.
    std::printf("  sent but not read at Stop  %lld (left in the terminal when the port closed)\n",
                sent >= 0 ? sent - static_cast<long long>(log.size()) - gaps : -1);
    std::printf("  errors                     %d\n", w.ErrorCount);
    std::printf("  resident memory            %ld kB at start, %ld kB at end\n", rssStart, rssEnd);
    return gaps == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "eprom";
    // A missing count, or one that is not a number, becomes 0, and each mode then uses its own
    // default.
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    double ratio = 0;
    if (what == "eprom")
        return Eprom(n > 0 ? n : 512, 0, ratio);
    if (what == "adapter") {
        double slow = 0, fast = 0;
        // Each call builds and tears down its own simulator and window, so the second read starts
        // afresh. Both are run even if the first fails, and the first failure decides the status.
        const int a = Eprom(n > 0 ? n : 512, 16, slow);
        const int b = Eprom(n > 0 ? n : 512, 1, fast);
        std::printf("Adapter latency: wire / elapsed %.4f at 16 ms, %.4f at 1 ms (low-latency mode)\n", slow, fast);
        return a != 0 ? a : b;
    }
    if (what == "chatter")
        return Chatter(n > 0 ? n : 60);
    std::fprintf(stderr, "usage: bench_live eprom [blocks] | chatter [seconds] | adapter [blocks]\n");
    return 2;
}
