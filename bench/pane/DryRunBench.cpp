// An endless dry run on the Debug tab of the real window, wait "0", for a
// fixed number of lines: prints lines per second and the memory it took.
//
//   bench_pane [lines]          (default 200000)
//   xvfb-run -a bench_pane 10000000
//
// Built twice: with the program's traffic pane, and with the line-by-line
// pane kept beside this file as the reference it replaced.
#include "Gui.h"
#include "TrafficPane.h"
#include "dlgSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>

#include "../ProcStatus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#ifndef BRIVANO_PANE_KIND
#define BRIVANO_PANE_KIND "buffered"
#endif

namespace {


// The real desktop, counting passes: the run is stopped after `Lines` lines
// and the memory is sampled on the way.
class CountingDesktop : public Gui::Hooks {
public:
    TFSetup *Window = nullptr;
    long long Lines = 0;
    long long Passes = 0;
    long long SampleEvery = 0;

    void ProcessMessages() override
    {
        Gui::Hooks::ProcessMessages();
        ++Passes;
        if (SampleEvery > 0 && Passes % SampleEvery == 0)
            std::printf("  after %11lld lines: RSS %7ld kB\n", Passes - 1, StatusKb("VmRSS"));
        if (Passes == Lines)
            Window->btnDummyStopClick();   // this pass is the last
    }
};

}   // namespace

int main(int argc, char **argv)
{
    long long lines = 200000;
    if (argc > 1) {
        lines = std::atoll(argv[1]);
        if (lines < 1) {
            std::fprintf(stderr, "usage: %s [lines]\n", argv[0]);
            return 2;
        }
    }
    if (!Gui::HasDisplay(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "no temporary working folder\n");
        return 1;
    }

    CountingDesktop desktop;
    {
        TFSetup w;
        w.ProfileName = "./vs.ald";
        w.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents();
        w.tab->setCurrentWidget(w.tsDebug);
        w.memWords->setPlainText("GetBus=$00");
        w.memMacros->setPlainText("Endless=GetBus,($01,$C000+$40):*");
        w.AdvertiseMacros();
        w.cbDummyMacro->setCurrentIndex(0);
        w.txtMsgID->setText("$F4");
        w.txtLenID->setText("$56");
        w.txtWait->setText("0");
        w.rbHex->click();
        QCoreApplication::processEvents();

        desktop.Window = &w;
        desktop.Lines = lines;
        desktop.SampleEvery = lines >= 10 ? lines / 10 : 0;
        Gui::Hooks *previous = Gui::Install(&desktop);

        const long rssStart = StatusKb("VmRSS");
        std::printf("pane: %s, platform: %s, lines: %lld\n", BRIVANO_PANE_KIND,
                    qPrintable(QGuiApplication::platformName()), lines);
        std::printf("  at start:              RSS %7ld kB\n", rssStart);
        QElapsedTimer clock;
        clock.start();
        w.btnDummyTest->click();
        const double seconds = clock.nsecsElapsed() / 1e9;
        Gui::Install(previous);

        std::printf("  at end:                RSS %7ld kB, peak (VmHWM) %ld kB\n", StatusKb("VmRSS"),
                    StatusKb("VmHWM"));
        std::printf("  %lld lines in %.3f s: %.0f lines/s\n", desktop.Passes, seconds,
                    seconds > 0 ? desktop.Passes / seconds : 0.0);
        std::printf("  pane holds %d lines; last: %s\n", w.reDebug->LineCount(),
                    qPrintable(w.reDebug->document()->lastBlock().text()));
    }
    return 0;
}
