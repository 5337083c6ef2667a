// Pictures of the desk's views for the README: the simulated LT1 (which must
// be running on port 1 of the port map in force) driven for SECONDS in two
// recordings with a marker in each, then the first played back with its
// fuel-trim table, scatter, markers and the second drive laid over it:
//   dashboard_desk_screenshots OUTPUT_FOLDER [SECONDS] [SCREEN]
// Each view is saved as a picture of itself (dashboard-cells.png, ...);
// with SCREEN (a name such as 1024x600) the whole X screen is also taken
// with `import -window root` for each view (desk-SCREEN-*.png), to see the
// windows at that screen size (see scripts/dashboard-screenshots.sh).
#include "CellTableView.h"
#include "DashWindow.h"
#include "DeskViews.h"
#include "Gui.h"
#include "OverlayView.h"
#include "Plot.h"
#include "ScatterView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void Run(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The whole X screen as it stands.
void Screen(const QString &out, const QString &screen, const QString &name)
{
    if (screen.isEmpty())
        return;
    Run(400);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QStringLiteral("%1/desk-%2-%3.png").arg(out, screen, name)});
}

// One view beside the dashboard: shown alone over it, pictured.
void Picture(QWidget *view, const QString &out, const QString &file, const QString &screen, const QString &name)
{
    view->show();
    view->raise();
    Run(500);
    view->grab().save(out + QLatin1Char('/') + file);
    Screen(out, screen, name);
    view->hide();
}

bool Record(TDashWindow &w, Gui::Script &script, const QString &path, int ms)
{
    script.SaveAnswers.push_back(path);
    w.btnRecord->click();
    Run(ms / 2);
    w.Desk->SetMarker();
    Run(ms - ms / 2);
    w.btnRecord->click();
    Run(300);
    return QFile::exists(path);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: dashboard_desk_screenshots OUTPUT_FOLDER [SECONDS] [SCREEN]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 240;
    const QString screen = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QDir().mkpath(out);
    QTemporaryDir work;
    Gui::Script script;

    QFile ini(work.filePath(QStringLiteral("dashboard.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[PORT]\nport=1\nt1=200\nt2=20\nt3=500\n") < 0)
        return 1;
    ini.close();
    TDashWindow w(ini.fileName());
    if (!screen.isEmpty())
        w.resize(QGuiApplication::primaryScreen()->availableSize());
    else
        w.resize(1280, 860);
    w.show();
    if (!w.ChooseStream(QStringLiteral("A274"))) {
        std::fputs("dashboard_desk_screenshots: no stream profile A274\n", stderr);
        return 1;
    }
    w.ChoosePort(QStringLiteral("1"));
    if (!w.Connect()) {
        std::fputs("dashboard_desk_screenshots: Connect failed\n", stderr);
        return 1;
    }
    // The engine warms up before its trims move: the drives begin later.
    Run(seconds * 1000 / 3);
    const QString first = work.filePath(QStringLiteral("drive.alt")), second = work.filePath(QStringLiteral("again.alt"));
    if (!Record(w, script, first, seconds * 1000 / 3) || !Record(w, script, second, seconds * 1000 / 3))
        return 1;
    w.RefreshViews();
    Picture(w.Desk->CellTable, out, QStringLiteral("dashboard-cells-live.png"), screen, QStringLiteral("cells-live"));
    w.Stop();
    while (w.Running())
        Run(50);

    if (!w.OpenLog(first)) {
        std::fputs("dashboard_desk_screenshots: the drive did not open\n", stderr);
        return 1;
    }
    w.SetCursor(w.Played()->Rows().size() * 2 / 3);
    Screen(out, screen, QStringLiteral("main"));
    Picture(w.Desk->CellTable, out, QStringLiteral("dashboard-cells.png"), screen, QStringLiteral("cells"));
    Picture(w.Desk->Scatter, out, QStringLiteral("dashboard-scatter.png"), screen, QStringLiteral("scatter"));
    Picture(w.Desk->MarkerPane, out, QStringLiteral("dashboard-markers.png"), screen, QStringLiteral("markers"));
    w.Desk->Overlay->OpenSecond(second);
    Picture(w.Desk->Overlay, out, QStringLiteral("dashboard-overlay.png"), screen, QStringLiteral("overlay"));
    for (const Gui::Box &box : script.Boxes)
        std::fprintf(stderr, "dashboard_desk_screenshots: a box said: %s\n", qPrintable(box.Text));
    return script.Boxes.empty() ? 0 : 1;
}
