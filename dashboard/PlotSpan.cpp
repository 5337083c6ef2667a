// The plots' span: live and following, paused, zoomed, scrolled; the cursor.

#include "Plot.h"
#include "PlotParts.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace PlotParts;

// A drive counts as paused throughout, so it never follows new data.
bool TPlotArea::Paused() const { return Mode == TMode::Drive || btnPause->isChecked(); }

void TPlotArea::SetPaused(bool paused)
{
    // Changing the button runs its toggled handler, which refreshes and redraws before this
    // returns.
    if (Mode == TMode::Live && btnPause->isChecked() != paused)
        btnPause->setChecked(paused);
}

void TPlotArea::SetWindow(int seconds)
{
    WindowSeconds = seconds;
    // Without the blockers, checking a button here would call SetWindow again through its toggled
    // signal.
    const QSignalBlocker b1(rbLast1), b5(rbLast5), b15(rbLast15);
    rbLast1->setChecked(seconds == 60);
    rbLast5->setChecked(seconds == 300);
    rbLast15->setChecked(seconds == 900);
    if (Paused()) {
        // The right end stays put: 400 to 700 at 60 seconds becomes 640 to 700. Near the start the
        // span grows rightwards instead: 0 to 60 at 300 becomes 0 to 300.
        X0 = std::max(0.0, X1 - seconds);
        X1 = X0 + seconds;
    }
    Refresh(End);
}

void TPlotArea::ShowSpan(double x0, double x1)
{
    // Written this way round so that NaN is turned away too.
    if (!(x1 > x0))
        return;
    SetPaused(true);
    X0 = x0;
    X1 = x1;
    Redraw();
}

void TPlotArea::Refresh(double end)
{
    End = end;
    if (Mode == TMode::Live && !Paused()) {
        // The span stands still until the window is full: with 300 seconds, an end of 100 shows 0
        // to 300 and an end of 400 shows 100 to 400.
        X1 = std::max<double>(End, WindowSeconds);
        X0 = X1 - WindowSeconds;
    } else if (Mode == TMode::Drive && FitWhole) {
        X0 = 0;
        X1 = std::max(End, 1.0);
        FitWhole = false;
    }
    Redraw();
}

void TPlotArea::SetCursor(std::optional<double> x)
{
    Cursor = x;
    for (TPlot *plot : Plots)
        plot->ShowCursor(x);
}

void TPlotArea::SyncScrollBar()
{
    const double scale = Clocked() ? 10.0 : 1.0;
    const double span = X1 - X0;
    // The furthest start the bar can reach; X1 counts too, as a span may run past End. With End
    // 1000 and 400 to 700 shown on a clock, the range is 0 to 7000.
    const double last = std::max(0.0, std::max(End, X1) - span);
    // Moving the bar emits valueChanged, which would otherwise be taken for the user's scrolling
    // and pause the plots.
    Syncing = true;
    sbTime->setRange(0, static_cast<int>(std::ceil(last * scale)));
    sbTime->setPageStep(std::max(1, static_cast<int>(span * scale)));
    sbTime->setSingleStep(std::max(1, static_cast<int>(span * scale / 10)));
    sbTime->setValue(static_cast<int>(std::lround(X0 * scale)));
    Syncing = false;
}
