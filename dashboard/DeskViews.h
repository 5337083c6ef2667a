#pragma once
// The desk's views of a drive beside the dashboard's window, each a window of
// its own so that the dashboard keeps its size: the cell table (fuel trims),
// the scatter, two drives over each other, the markers; and the span the
// plots show written as CSV.  The window tells this object what happens
// (a profile, a live run's rows, a drive opened, the cursor) and it feeds
// the views.
//
// Markers: the window's marker key marks the moment.  While a recording
// runs, the mark goes to NAME.markers beside NAME.alt (the trace is not
// touched), placed after the rows of values recorded so far; played back,
// the drive's markers are listed and picking one moves the cursor there;
// a mark set while playing back is kept in the same file.

#include "DeskModel.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QWidget;
class TCellTableView;
class TDashWindow;
class TOverlayView;
class TScatterView;

class TDeskViews : public QObject {
    Q_OBJECT
public:
    explicit TDeskViews(TDashWindow &window);
    ~TDeskViews() override;

    // What the window tells.
    void ProfileChanged();
    void LiveStarted();
    void LiveRows(const std::vector<TDecodedRow> &rows);
    void DriveOpened(const QString &path);
    void DriveLeft();
    void CursorMoved(std::size_t row);
    void Refresh();

    // Marks this moment (live), or the cursor's row (played back).  False,
    // with the reason on the status line or in a box, when nothing is
    // marked.
    bool SetMarker();
    const std::vector<TMarker> &Markers() const { return Marks; }
    // Played back: the cursor on marker `index`.
    void GoToMarker(std::size_t index);
    // The rows of the span the plots show, as CSV into `path` (replaced:
    // the menu has asked); false (a box says why) when nothing is written.
    bool ExportSpan(const QString &path);

    QMenu *Menu;
    QAction *actCellTable, *actScatter, *actOverlay, *actMarkers, *actExportSpan;
    TCellTableView *CellTable;
    TScatterView *Scatter;
    TOverlayView *Overlay;
    QWidget *MarkerPane;
    QListWidget *lstMarkers;

public slots:
    void MarkNow() { SetMarker(); }

private:
    void ShowMarkers();
    void Say(const QString &text);

    TDashWindow &W;
    QString DrivePath;
    std::vector<TMarker> Marks;
    std::size_t LiveRowsSeen = 0;   // rows of values since Connect (marks while not recording)
};
