// Pictures of the dashboard for the README: a live session with the
// simulated LT1 (which must be running on port 1 of the port map in force),
// and the drive it recorded played back, the cursor in the middle:
//   dashboard_screenshots OUTPUT_FOLDER [SECONDS]
// (run it under xvfb-run -a to see the fonts of a real X server; see
// scripts/dashboard-screenshots.sh).
#include "DashWindow.h"
#include "Gui.h"
#include "Plot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Lets the window work for `ms` milliseconds.
void Run(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The pointer over the middle of the first plot, so that its readout shows.
void Hover(TDashWindow &w, double at)
{
    if (w.Plots->Plots.empty())
        return;
    TPlot *plot = w.Plots->Plots.front();
    const int x = plot->View->PixelAt(at);
    QTest::mouseMove(plot->View->viewport(), QPoint(x, plot->View->height() / 2));
    Run(200);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: dashboard_screenshots OUTPUT_FOLDER [SECONDS]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 90;
    QDir().mkpath(out);
    QTemporaryDir work;
    Gui::Script script;   // no box may stop the pictures
    script.SaveAnswers.push_back(work.filePath(QStringLiteral("drive.alt")));

    // Generous time-outs: they only end broken exchanges on a busy machine.
    QFile ini(work.filePath(QStringLiteral("dashboard.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[PORT]\nport=1\nt1=200\nt2=20\nt3=500\n") < 0)
        return 1;
    ini.close();
    TDashWindow w(ini.fileName());
    w.resize(1280, 860);
    w.show();
    if (!w.ChooseStream(QStringLiteral("A274"))) {
        std::fputs("dashboard_screenshots: no stream profile A274\n", stderr);
        return 1;
    }
    w.ChoosePort(QStringLiteral("1"));
    w.Plots->rbLast1->click();
    w.btnRecord->click();
    if (!w.Connect()) {
        std::fputs("dashboard_screenshots: Connect failed\n", stderr);
        return 1;
    }
    Run(seconds * 1000);
    w.RefreshViews();
    Hover(w, w.Live()->Board().LastAt() - 20);
    w.grab().save(out + QStringLiteral("/dashboard-live.png"));

    w.Stop();
    while (w.Running())
        Run(50);
    if (!w.OpenLog(work.filePath(QStringLiteral("drive.alt")))) {
        std::fputs("dashboard_screenshots: the drive did not open\n", stderr);
        return 1;
    }
    w.SetCursor(w.Played()->Rows().size() / 2);
    Run(300);
    w.grab().save(out + QStringLiteral("/dashboard-drive.png"));
    for (const Gui::Box &box : script.Boxes)
        std::fprintf(stderr, "dashboard_screenshots: a box said: %s\n", qPrintable(box.Text));
    return script.Boxes.empty() ? 0 : 1;
}
