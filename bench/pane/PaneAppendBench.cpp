// The pane alone, driven the way a run drives it: pending messages processed
// once per line, one line appended, emptied beyond 1024 lines.  Prints lines
// per second and memory.
//
//   bench_pane_append [lines]   (default 200000)
#include "TrafficPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "../ProcStatus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#ifndef BRIVANO_PANE_KIND
// The name printed with the results. A build with another pane has to define its own, or its
// figures appear under this one.
#define BRIVANO_PANE_KIND "buffered"
#endif

namespace {


}   // namespace

int main(int argc, char **argv)
{
    long long lines = 200000;
    // Text that is not a number converts to 0 and is refused here along with zero and negative
    // counts.
    if (argc > 1 && (lines = std::atoll(argv[1])) < 1) {
        std::fprintf(stderr, "usage: %s [lines]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TrafficPane pane;
    pane.resize(600, 300);
    pane.show();
    // Waiting for exposure keeps the window's first appearance out of the timing. A time-out is
    // reported but the run goes on.
    if (!QTest::qWaitForWindowExposed(&pane))
        std::fprintf(stderr, "the pane was never exposed\n");

    const QColor silver(192, 192, 192);
    const long rssStart = StatusKb("VmRSS");
    QElapsedTimer clock;
    clock.start();
    for (long long i = 0; i < lines; ++i) {
        QCoreApplication::processEvents();
        pane.AppendLine(QStringLiteral("Item:2  Iter:%1 $F4,$58,$02,$C0,$00,$F2").arg(i + 1), silver);
        // The pane is emptied on the 1025th line, so 200000 lines mean 195 clears with 125 lines
        // left at the end.
        if (pane.LineCount() > 1024)
            pane.Clear();
    }
    // Flush and the last round of events belong inside the timed span, so that a pane which holds
    // lines back still pays for showing them.
    pane.Flush();
    QCoreApplication::processEvents();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("pane alone: %s, platform: %s\n", BRIVANO_PANE_KIND, qPrintable(QGuiApplication::platformName()));
    std::printf("  %lld lines in %.3f s: %.0f lines/s\n", lines, seconds, lines / seconds);
    std::printf("  RSS start %ld kB, end %ld kB, peak (VmHWM) %ld kB\n", rssStart, StatusKb("VmRSS"),
                StatusKb("VmHWM"));
    return 0;
}
