// Soak: an endless dry run, an endless macro against the simulated module and
// endless chatter, each for a set time in the real window, sampling the
// resident size.  brivano_soak [seconds per run] [dry|macro|chatter ...]
// Run offscreen (QT_QPA_PLATFORM=offscreen) or under xvfb-run.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

long RssKb() { return StatusKb("VmRSS"); }

// Resident sizes in kB in the order they were taken, so the front is the start of a run and the
// back its end.
struct Samples {
    std::vector<long> Kb;
    void Report(const char *what, double seconds) const
    {
        if (Kb.empty())
            return;
        const auto [lo, hi] = std::minmax_element(Kb.begin(), Kb.end());
        // The second half against the first shows growth apart from start-up.
        const std::size_t half = Kb.size() / 2;
        // With 62 samples the halves are 0 to 30 and 31 to 61. A single sample gives half = 0, and
        // the minimum of 1 keeps this range from being empty.
        long firstHalfMax = *std::max_element(Kb.begin(), Kb.begin() + std::max<std::size_t>(half, 1));
        long secondHalfMax = *std::max_element(Kb.begin() + half, Kb.end());
        std::printf("%-8s %7.0f s  RSS start %6ld kB  end %6ld kB  min %6ld  max %6ld  "
                    "max 1st half %6ld  max 2nd half %6ld\n",
                    what, seconds, Kb.front(), Kb.back(), *lo, *hi, firstHalfMax, secondHalfMax);
        // Flushed so that a finished run shows at once, even when the output goes to a file or
        // pipe.
        std::fflush(stdout);
    }
};

// Runs `start` (a click that returns when the run ends), sampling every second
// and pressing `stop` after `seconds`.
Samples Run(TFSetup &w, QPushButton *start, QPushButton *stop, int seconds)
{
    Samples s;
    // One sample before and one after the run, so even a run shorter than the timer's second has
    // both a start and an end.
    s.Kb.push_back(RssKb());
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { s.Kb.push_back(RssKb()); });
    // Both timers depend on the events handled while start->click() is still running, so they must
    // be set before it.
    sampler.start(1000);
    QTimer::singleShot(seconds * 1000, &w, [stop] { stop->click(); });
    start->click();
    sampler.stop();
    s.Kb.push_back(RssKb());
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 and is raised to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::vector<std::string> runs;
    for (int i = 2; i < argc; ++i)
        runs.emplace_back(argv[i]);
    if (runs.empty())
        runs = {"dry", "macro", "chatter"};

    const fs::path dir = fs::temp_directory_path() / ("brivano-soak-" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
    fs::current_path(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    // One window serves all the runs, so memory kept from one run is part of the starting size of
    // the next.
    TFSetup w;
    w.ProfileName = ".\\vs.ald";
    w.show();
    w.txtT1->setText("200");
    w.txtT2->setText("20");
    w.txtT3->setText("500");
    w.txtWait->setText("0");
    // The * repeats the block request without end, moving the address on by $40 each time, so the
    // stop button has to end the run.
    Gui::SetMemoLines(w.memMacros, {"Endless=($02,$0000+$40):*"});
    w.AdvertiseMacros();

    std::printf("Soak: %d s per run, RSS sampled every second\n", seconds);
    for (const std::string &run : runs) {
        const auto t0 = std::chrono::steady_clock::now();
        Samples s;
        if (run == "dry") {
            s = Run(w, w.btnDummyTest, w.btnDummyStop, seconds);
        } else {
            // Each live run gets a simulator of its own, which goes at the end of this block.
            // Names other than dry and chatter take the macro path.
            std::vector<std::string> args = {"--port", "1", "--baud", "115200"};
            if (run == "chatter")
                args.insert(args.end(), {"--flood"});
            ecmsim::harness::SimProcess sim(ECMSIM_BINARY, args, {{"XDG_CONFIG_HOME", (dir / "config").string()}});
            if (!sim.waitReady(true)) {
                std::fprintf(stderr, "the simulator did not start\n");
                return 1;
            }
            if (run == "chatter") {
                w.rbChatter->click();
                w.txtPktSize->setText("12");
            } else {
                w.rbMacro->click();
                w.cbLiveMacro->setCurrentIndex(0);
            }
            s = Run(w, w.btnLiveTest, w.btnLiveStop, seconds);
        }
        // This includes starting and ending the simulator, so a live run reports somewhat more
        // than the seconds asked for.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        s.Report(run.c_str(), elapsed);
        if (run != "dry")
            std::printf("%-8s errors during the run: %d\n", run.c_str(), w.ErrorCount);
    }
    // The working folder is inside the one to be deleted, so it is left first.
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}
