/*
 * Builds the Analyse menu and the windows it opens, and hands on to them what the dashboard window
 * reports. During a live run the views are fed row by row; for a log played back they get the
 * whole drive and then the cursor's moves. Marks is the list behind the marker window, entry for
 * entry, and DrivePath names the log played; both start afresh when a run starts or a drive is
 * opened or left. SetMarker adds to that list and to the markers file, and GoToMarker turns an
 * entry back into a cursor position.
 */
#include "DeskViews.h"

#include "CellTableView.h"
#include "DashWindow.h"
#include "DashWindowParts.h"
#include "Gui.h"
#include "OutputFile.h"
#include "OverlayView.h"
#include "Plot.h"
#include "ScatterView.h"

#include <QAction>
#include <QKeySequence>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

using namespace DashParts;

namespace {

QAction *MenuAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

// A window of the desk brought up beside the dashboard.
void Raise(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// The views and the menu are children of the window, as this object is, so Qt deletes them with
// it. The views have to exist before the closing ProfileChanged call, which uses all three.
TDeskViews::TDeskViews(TDashWindow &window) : QObject(&window), W(window)
{
    setObjectName(QStringLiteral("Desk"));
    CellTable = new TCellTableView(&W);
    Scatter = new TScatterView(&W);
    Overlay = new TOverlayView([this](const QString &path) { return W.ReadDrive(path); }, &W);

    // Qt::Window makes the pane a window of its own although it has a parent, which still owns it.
    MarkerPane = new QWidget(&W, Qt::Window);
    MarkerPane->setObjectName(QStringLiteral("MarkerPane"));
    MarkerPane->setWindowTitle(QStringLiteral("Markers - Brivano Dashboard"));
    lstMarkers = new QListWidget(MarkerPane);
    lstMarkers->setObjectName(QStringLiteral("lstMarkers"));
    auto *hint = new QLabel(QStringLiteral("Ctrl+M marks the moment; pick a marker to put the cursor there"), MarkerPane);
    hint->setWordWrap(true);
    auto *rows = new QVBoxLayout(MarkerPane);
    rows->addWidget(lstMarkers, 1);
    rows->addWidget(hint);
    MarkerPane->resize(320, 360);
    // The list's row serves as the index into Marks, which holds as long as ShowMarkers fills the
    // list in the order of Marks and nothing sorts it.
    connect(lstMarkers, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        GoToMarker(static_cast<std::size_t>(lstMarkers->row(item)));
    });
    // Activation may take a double click or Enter, depending on the platform, so a single click is
    // connected too. When both fire, the cursor is put on the same row twice.
    connect(lstMarkers, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        GoToMarker(static_cast<std::size_t>(lstMarkers->row(item)));
    });

    Menu = new QMenu(QStringLiteral("&Analyse"), &W);
    Menu->setObjectName(QStringLiteral("menuAnalyse"));
    actCellTable = MenuAction(Menu, "actCellTable", QStringLiteral("&Cell table (fuel trims)…"));
    actScatter = MenuAction(Menu, "actScatter", QStringLiteral("&Scatter of two values…"));
    actOverlay = MenuAction(Menu, "actOverlay", QStringLiteral("&Two drives over each other…"));
    actMarkers = MenuAction(Menu, "actMarkers", QStringLiteral("&Markers…"));
    Menu->addSeparator();
    actExportSpan = MenuAction(Menu, "actExportSpan", QStringLiteral("&Export the span shown as CSV…"));
    // Before Help, where the window has one.
    QAction *before = nullptr;
    // The ampersand marks the shortcut letter, so "&Help" has to lose it to match. If no such menu
    // is found, `before` stays null and insertMenu appends at the end.
    for (QAction *a : W.menuBar()->actions())
        if (a->text().remove(u'&') == QStringLiteral("Help"))
            before = a;
    W.menuBar()->insertMenu(before, Menu);

    connect(actCellTable, &QAction::triggered, this, [this] { Raise(CellTable); });
    connect(actScatter, &QAction::triggered, this, [this] { Raise(Scatter); });
    connect(actOverlay, &QAction::triggered, this, [this] { Raise(Overlay); });
    connect(actMarkers, &QAction::triggered, this, [this] { Raise(MarkerPane); });
    connect(actExportSpan, &QAction::triggered, this, [this] {
        if (!W.Played()) {
            Gui::ShowPlain(&W, QStringLiteral("Open a log to export a span of it; a live run's rows are in the CSV "
                                              "its recording writes"));
            return;
        }
        QFileDialog dialog(&W, QStringLiteral("Export the span shown as CSV"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("CSV files (*.csv)")});
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        const std::optional<QString> path = Gui::RunSaveDialog(dialog);
        // The question about replacing belongs here, as ExportSpan asks nothing before it writes.
        if (!path || (QFileInfo::exists(*path) &&
                      !Gui::AskYesNo(&W, QStringLiteral("Export"),
                                     QStringLiteral("%1 already exists. Do you want to replace it?")
                                         .arg(QFileInfo(*path).fileName()))))
            return;
        ExportSpan(*path);
    });
    // The window's marker key where it has one (its Run menu), else one here.
    if (W.metaObject()->indexOfSignal("MarkerRequested()") >= 0) {
        // The signal was looked up by name at run time, so the string form of connect is used; it
        // needs MarkNow to stay declared as a slot.
        connect(&W, SIGNAL(MarkerRequested()), this, SLOT(MarkNow()));
    } else {
        QAction *mark = MenuAction(Menu, "actSetMarker", QStringLiteral("Set a &marker"));
        mark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        connect(mark, &QAction::triggered, this, &TDeskViews::MarkNow);
    }
    // Gives the new views the profile the window already has, without waiting for the next change.
    ProfileChanged();
}

TDeskViews::~TDeskViews() = default;

void TDeskViews::Say(const QString &text) { W.statusBar()->showMessage(text, 4000); }

void TDeskViews::ProfileChanged()
{
    CellTable->SetValues(W.Values());
    Scatter->SetValues(W.Values());
    Overlay->SetValues(W.Values());
}

// Marks is emptied before ShowMarkers, which draws from it, and the row count restarts so that
// marks set without a recording count from this Connect.
void TDeskViews::LiveStarted()
{
    DrivePath.clear();
    Marks.clear();
    LiveRowsSeen = 0;
    ShowMarkers();
    CellTable->StartLive();
    Scatter->StartLive();
    Overlay->SetFirst(nullptr, QString());
}

void TDeskViews::LiveRows(const std::vector<TDecodedRow> &rows)
{
    // While a log is played the views show that drive, so live rows are neither fed to them nor
    // counted.
    if (W.Played())
        return;
    for (const TDecodedRow &row : rows) {
        LiveRowsSeen += row.HasValues ? 1 : 0;
        CellTable->AddLive(row);
        Scatter->AddLive(row);
    }
}

void TDeskViews::DriveOpened(const QString &path)
{
    const TDrive *drive = W.Played();
    if (!drive)
        return;
    DrivePath = path;
    CellTable->ShowDrive(drive);
    Scatter->ShowDrive(drive);
    Overlay->SetFirst(drive, QFileInfo(path).fileName());
    Marks.clear();
    // Markers that cannot be read do not keep the drive from opening: the views have it already,
    // and the marker list is left empty.
    if (!Gui::Guard(&W, [&] { Marks = ReadMarkers(MarkersPath(Local(path))); }))
        Marks.clear();
    ShowMarkers();
    if (!Marks.empty())
        MarkerPane->show();
}

// Passing null takes the drive from each view; the marker list goes with it, since its places were
// counted in that drive.
void TDeskViews::DriveLeft()
{
    DrivePath.clear();
    Marks.clear();
    ShowMarkers();
    CellTable->ShowDrive(nullptr);
    Scatter->ShowDrive(nullptr);
    Overlay->SetFirst(nullptr, QString());
}

void TDeskViews::CursorMoved(std::size_t row)
{
    CellTable->SetCursor(row);
    Scatter->SetCursor(row);
}

void TDeskViews::Refresh()
{
    CellTable->Refresh();
    Scatter->Refresh();
}

// Works out the mark's place and file first, then writes, then lists it. The label counts the
// marks listed so far, so after three the next is "Marker 4".
bool TDeskViews::SetMarker()
{
    TMarker mark;
    mark.Label = QStringLiteral("Marker %1").arg(Marks.size() + 1).toStdString();
    std::string file;
    // A drive being played takes precedence over a run that is still going.
    if (const TDrive *drive = W.Played()) {
        const std::optional<std::size_t> row = W.CursorAt();
        if (!row) {
            Say(QStringLiteral("The drive holds no reply to mark"));
            return false;
        }
        mark.Rows = ValueRowsUpTo(*drive, *row);
        // On a drive without a clock, At is an entry number and would be wrong as seconds, so the
        // time stays unset.
        if (drive->Timed())
            mark.Seconds = DriveRow(*drive, *row).At;
        file = MarkersPath(Local(DrivePath));
    } else if (W.Running()) {
        // The count, the time and the trace's name come from one call, so the mark fits the file
        // it goes beside.
        if (const std::optional<TLiveRun::TRecordedPlace> place = W.Runner().RecordedPlace()) {
            mark.Rows = place->Rows;
            // Converted before dividing to keep the fraction: 12500 ms gives 12.5 s, not 12.
            mark.Seconds = static_cast<double>(place->Ms) / 1000;
            file = MarkersPath(place->Trace);
        } else {
            // Kept with the session only: no recording to come back with.
            mark.Rows = LiveRowsSeen;
            mark.Seconds = W.Runner().Now();
        }
    } else {
        Say(QStringLiteral("Marks are set while connected or playing a log back"));
        return false;
    }
    // The file comes before the list: when the write fails Marks is unchanged, and the next mark
    // takes the same number again. An empty name means there is nothing to write to.
    if (!file.empty() && !Gui::Guard(&W, [&] { AppendMarker(file, mark); }))
        return false;
    Marks.push_back(mark);
    ShowMarkers();
    Say(file.empty() ? QStringLiteral("%1 set (not recording: kept until the next Connect)").arg(Gui::FromStd(mark.Label))
                     : QStringLiteral("%1 set in %2").arg(Gui::FromStd(mark.Label), FromLocal(file)));
    return true;
}

void TDeskViews::GoToMarker(std::size_t index)
{
    const TDrive *drive = W.Played();
    // During a live run there is no drive to move in, so picking a marker does nothing.
    if (!drive || index >= Marks.size())
        return;
    if (const std::optional<std::size_t> row = MarkerRow(*drive, Marks[index]))
        W.SetCursor(*row);
}

void TDeskViews::ShowMarkers()
{
    // Rebuilt whole at each change. A mark at 75.25 s after 40 rows reads "Marker 1  at 1:15.2
    // (after 40 rows)", as ClockText cuts the tenths rather than rounding.
    lstMarkers->clear();
    for (const TMarker &m : Marks) {
        QString text = Gui::FromStd(m.Label);
        if (m.Seconds)
            text += QStringLiteral("  at %1").arg(Gui::FromStd(ClockText(*m.Seconds, 1)));
        text += QStringLiteral("  (after %1 rows)").arg(m.Rows);
        lstMarkers->addItem(text);
    }
}

bool TDeskViews::ExportSpan(const QString &path)
{
    const TDrive *drive = W.Played();
    if (!drive || !W.Values() || !W.Codes())
        return false;
    const std::string target = Local(path);
    if (SameFile(target, Local(DrivePath))) {
        Gui::ShowError(&W, QStringLiteral("Cannot write the span over the log it comes from: %1").arg(path));
        return false;
    }
    // The whole text is made before the target is opened, so a file already there is not touched
    // until the rows are ready.
    const std::string text = SpanCsv(*drive, *W.Values(), *W.Codes(), W.Plots->SpanStart(), W.Plots->SpanEnd());
    if (!Gui::Guard(&W, [&] {
            WriteWholeFile(target, std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), true,
                           Local(DrivePath));
        }))
        return false;
    Say(QStringLiteral("The span written to %1").arg(path));
    return true;
}
